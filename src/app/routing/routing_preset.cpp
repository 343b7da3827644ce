#include "routing/routing_preset.h"

#include "core/build_settings.h"

const QList<RoutingPreset>& RoutingPreset::all()
{
    static const QList<RoutingPreset> presets = {
        {QStringLiteral("apple_cn"), QStringLiteral("苹果国内服务直连"), QStringLiteral("geosite:apple-cn"),
            QStringLiteral("geosite-apple-cn"), true, {}},
        {QStringLiteral("win_update"), QStringLiteral("Windows 更新直连"), QStringLiteral("geosite:win-update"),
            QStringLiteral("geosite-win-update"), true, {}},
        {QStringLiteral("steam_cn"), QStringLiteral("Steam 国内下载直连"), QStringLiteral("geosite:steam@cn"),
            QStringLiteral("geosite-steam-cn"), true, {}},
        {QStringLiteral("games_cn"), QStringLiteral("国内游戏直连"), QStringLiteral("geosite:category-games@cn"),
            QStringLiteral("geosite-category-games-cn"), true, {}},
        {QStringLiteral("google_cn"), QStringLiteral("谷歌国内可直连服务"), QStringLiteral("geosite:google-cn"),
            QStringLiteral("geosite-google-cn"), false, {}},
        {QStringLiteral("cn_video"), QStringLiteral("国内主流视频站直连"), {}, {}, false,
            buildsettings::cnVideoSuffixes.split(u',', Qt::SkipEmptyParts)},
    };
    return presets;
}

const RoutingPreset* RoutingPreset::find(const QString& id)
{
    for (const RoutingPreset& p : all())
        if (p.id == id)
            return &p;
    return nullptr;
}
