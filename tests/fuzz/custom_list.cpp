// Pasted lines for a custom list. Whatever the parser accepts must be in the canonical form the
// rule compiler and the sync check for, or the user's rule would silently never apply.

#include "core/errors.h"
#include "fuzz_check.h"
#include "routing/custom_list_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::utf8(data, size);
    const ParseResult result = CustomListParser::parseText(text, RuleAction::direct, {}, 0);
    for (const CustomEntry& entry : result.entries)
        fuzz::check(CustomListParser::isCanonical(entry), "an accepted entry is canonical", entry.key());

    // One line at a time, as the add field reads it.
    for (const QString& line : text.split(u'\n')) {
        try {
            if (const auto entries = CustomListParser::parseLine(line, RuleAction::proxy)) {
                for (const CustomEntry& entry : *entries)
                    fuzz::check(CustomListParser::isCanonical(entry), "an accepted line is canonical",
                        line + QStringLiteral(" -> ") + entry.key());
            }
        } catch (const FormatError&) {
        }
    }
    return 0;
}
