#include "panel/tv_login_scan.h"

#include "panel/record_fields.h"

TvLoginScan TvLoginScan::fromAnswer(const Json& answer)
{
    TvLoginScan scan;
    scan.deviceName_ = fields::text(fields::object(answer, "data"), "device_name");
    return scan;
}
