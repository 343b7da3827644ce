#pragma once

#include <QFont>
#include <QStringList>

// The application's font families. The data folder's assets/fonts holds the shipped faces (DM Sans,
// Space Grotesk, the Material Icons glyph font); Chinese text falls back to the system's CJK face.
class AppFonts final {
public:
    AppFonts() = delete;

    static inline const QString body = QStringLiteral("DM Sans");
    static inline const QString display = QStringLiteral("Space Grotesk");
    static inline const QString icons = QStringLiteral("Material Icons");
    // Codes, keys and addresses; the system's fixed-pitch face behind it.
    static inline const QString mono = QStringLiteral("DejaVu Sans Mono");

    // Registers every font file of assets/fonts once per process; later calls do nothing.
    // Returns the families that were registered.
    static QStringList ensureLoaded();

    // True when the family can be used (registered by us or installed on the system).
    static bool available(const QString& family);

    // A font of `family` at `pixelSize` and `weight`, with the CJK faces behind it for glyphs the
    // family lacks. The shipped medium and semi-bold faces register as families of their own
    // ("DM Sans SemiBold"), so the font names that face first. The CJK face behind a Latin face
    // follows that face's style: regular beside the regular, medium and semi-bold faces (a CJK
    // face of the same weight number reads heavier), bold beside bold.
    static QFont font(const QString& family, int pixelSize, QFont::Weight weight = QFont::Normal);
    // The fixed-pitch face at `pixelSize` and `weight`.
    static QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal);

    // The CJK faces tried after the family, in order (Noto on Linux, YaHei on Windows).
    static QStringList cjkFallbacks();
};
