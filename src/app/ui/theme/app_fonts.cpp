#include "ui/theme/app_fonts.h"

#include "platform/folders.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>

QStringList AppFonts::ensureLoaded()
{
    static const QStringList loaded = [] {
        QStringList families;
        const QDir dir(Folders::assets() + QStringLiteral("/fonts"));
        const QStringList files
            = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
            if (id < 0)
                continue;
            for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                if (!families.contains(family))
                    families << family;
        }
        return families;
    }();
    return loaded;
}

bool AppFonts::available(const QString& family)
{
    ensureLoaded();
    return QFontDatabase::hasFamily(family);
}

QStringList AppFonts::cjkFallbacks()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft YaHei UI"),
        QStringLiteral("PingFang SC")};
}

QFont AppFonts::font(const QString& family, int pixelSize, QFont::Weight weight)
{
    ensureLoaded();
    QStringList families {family};
    if (family != body)
        families << body;
    families << cjkFallbacks();
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}
