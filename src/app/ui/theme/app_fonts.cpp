#include "ui/theme/app_fonts.h"

#include "platform/folders.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

namespace {

// The four weights the shipped faces come in.
int weightStep(int weight)
{
    return weight <= 450 ? 400 : weight <= 550 ? 500 : weight <= 650 ? 600 : 700;
}

bool hasFamilyCached(const QString& family)
{
    static QHash<QString, bool> known;
    auto it = known.constFind(family);
    if (it == known.constEnd())
        it = known.insert(family, QFontDatabase::hasFamily(family));
    return *it;
}

} // namespace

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
    // Asked on every paint of an icon; the font database asks fontconfig each time.
    return hasFamilyCached(family);
}

QStringList AppFonts::cjkFallbacks()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft YaHei UI"),
        QStringLiteral("PingFang SC")};
}

QFont AppFonts::font(const QString& family, int pixelSize, QFont::Weight weight)
{
    ensureLoaded();
    QStringList families;
    const int step = weightStep(weight);
    if (step == 500 || step == 600) {
        // The face of this weight is a family of its own; asked for by weight alone, the family
        // gives its regular or bold face instead.
        const QString face = family + (step == 500 ? QStringLiteral(" Medium") : QStringLiteral(" SemiBold"));
        if (hasFamilyCached(face))
            families << face;
    }
    families << family;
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

QFont AppFonts::monoFont(int pixelSize, QFont::Weight weight)
{
    ensureLoaded();
    QFont f;
    f.setFamilies(QStringList {mono, QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("monospace")}
        + cjkFallbacks());
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}
