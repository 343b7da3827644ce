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

// True when `family` has no face lighter than regular, so asking it for less than 400 still
// gives its regular face.
bool regularIsLightest(const QString& family)
{
    static QHash<QString, bool> known;
    auto it = known.constFind(family);
    if (it == known.constEnd()) {
        bool lightest = true;
        for (const QString& style : QFontDatabase::styles(family))
            if (QFontDatabase::weight(family, style) < 400)
                lightest = false;
        it = known.insert(family, lightest);
    }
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
    return QFontDatabase::hasFamily(family);
}

QStringList AppFonts::cjkFallbacks()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft YaHei UI"),
        QStringLiteral("PingFang SC")};
}

int AppFonts::cjkWeightFor(int weight)
{
    // CJK strokes are denser: each Latin weight sits beside the CJK face a step lighter.
    switch (weightStep(weight)) {
    case 400:
        return 330;
    case 500:
        return 400;
    case 600:
        return 500;
    default:
        return 700;
    }
}

QFont AppFonts::font(const QString& family, int pixelSize, QFont::Weight weight)
{
    ensureLoaded();
    QStringList families;
    int request = weight;
    const int step = weightStep(weight);
    if (step == 500 || step == 600) {
        // The face of this weight is a family of its own: any weight asked for reaches only the
        // CJK faces behind it.
        const QString face = family + (step == 500 ? QStringLiteral(" Medium") : QStringLiteral(" SemiBold"));
        if (hasFamilyCached(face)) {
            families << face;
            request = cjkWeightFor(step);
        }
    } else if (step == 400 && weight >= 400 && regularIsLightest(family)) {
        request = cjkWeightFor(step);
    }
    families << family;
    if (family != body)
        families << body;
    families << cjkFallbacks();
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(request));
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
