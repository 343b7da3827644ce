#include "panel/comm_config.h"

#include "panel/record_fields.h"

CommConfig CommConfig::fromJson(const Json& map)
{
    CommConfig config;
    config.currencySymbol_ = fields::text(map, "currency_symbol", QStringLiteral("¥"));
    config.isTelegram_ = fields::flag(map, "is_telegram");
    config.telegramDiscussLink_ = fields::optionalText(map, "telegram_discuss_link");
    return config;
}
