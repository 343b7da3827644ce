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

    // Registers every font file of assets/fonts once per process; later calls do nothing.
    // Returns the families that were registered.
    static QStringList ensureLoaded();

    // True when the family can be used (registered by us or installed on the system).
    static bool available(const QString& family);

    // A font of `family` at `pixelSize` and `weight`, with the CJK faces behind it for glyphs the
    // family lacks.
    static QFont font(const QString& family, int pixelSize, QFont::Weight weight = QFont::Normal);

    // The CJK faces tried after the family, in order (Noto on Linux, YaHei on Windows).
    static QStringList cjkFallbacks();
};
