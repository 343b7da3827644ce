// A notice's HTML turned into the text shown on the dashboard.

#include "fuzz_check.h"
#include "panel/notice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = noticeHtmlToText(fuzz::utf8(data, size));
    fuzz::check(!text.contains(QStringLiteral("\n\n\n")), "at most one empty line in a row", text);
    return 0;
}
