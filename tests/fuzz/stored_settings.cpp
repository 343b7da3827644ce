// The stored routing settings. A text that reads must read back the same after it is written
// again, or every save would change the user's settings a little more.

#include "fuzz_check.h"
#include "routing/routing_settings.h"

namespace {

void roundTrip(const QString& text)
{
    const std::optional<RoutingSettings> settings = RoutingSettings::tryDecode(text);
    if (!settings)
        return;
    const QString written = settings->encode();
    const std::optional<RoutingSettings> again = RoutingSettings::tryDecode(written);
    fuzz::check(again.has_value(), "written settings read back", written);
    fuzz::check(*again == *settings, "written settings read back equal", written);
    fuzz::check(again->encode() == written, "writing is stable", written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The preferences hold the text as UTF-16; the same bytes as UTF-8 too.
    roundTrip(fuzz::utf8(data, size));
    roundTrip(fuzz::utf16(data, size));
    return 0;
}
