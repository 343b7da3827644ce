// Draws the program's artwork (logo, splash shield, the connect button's layers, the dark
// backgrounds, the window and tray icons) with QPainter and writes it under the given assets
// folder. Deterministic: the same build draws the same pictures.
//
//   artwork <assets folder>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtMath>

#include <cstdio>

namespace {

// Absolute path of the output folder. main sets it once before the first drawing runs, and save
// and writeIco put it in front of their relative paths.
QString root;

const QColor gold = QColor::fromRgb(0xD4AF37);
const QColor lightGold = QColor::fromRgb(0xE8C872);
const QColor darkGold = QColor::fromRgb(0xB8962E);
const QColor ink = QColor::fromRgb(0x14110C);

// Replaces the colour's alpha instead of multiplying it, so a caller that wants to dim a
// translucent colour must do the product itself, as softGlow does. The value is clamped to 0..1.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(qBound<qreal>(0, alpha, 1)));
    return c;
}

// Returns false in every case, so a caller can report an error and leave in one statement.
bool fail(const QString& what)
{
    std::fprintf(stderr, "artwork: %s\n", qPrintable(what));
    return false;
}

// Goes through QSaveFile, which puts the data in a temporary file and replaces the target only on
// commit. If opening or encoding fails, commit is not reached and an existing picture stays as it
// was. A quality of -1 means the format's default.
bool save(const QImage& img, const QString& rel, const char* format, int quality = -1)
{
    const QString path = root + u'/' + rel;
    // The result is not checked here; a folder that could not be made shows up as a failed open
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, format, quality) || !file.commit())
        return fail(QStringLiteral("cannot write ") + path);
    return true;
}

QImage canvas(int w, int h)
{
    // A new QImage has uninitialised pixels, so the fill is needed before anything translucent is
    // painted on it.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A heraldic shield in the box: flat shoulders, straight sides, a pointed base.
QPainterPath shieldPath(const QRectF& r)
{
    // Runs clockwise from the top centre, and the left half mirrors the right (0.68 against 0.32,
    // 0.74 against 0.26), so a changed control point needs its partner changed too. For the box
    // 70,70 260x320 the right shoulder is at (330,102), the side runs straight down to (330,214)
    // and the tip is at (200,390).
    QPainterPath p;
    const qreal w = r.width(), h = r.height();
    p.moveTo(r.left() + 0.5 * w, r.top());
    p.cubicTo(
        r.left() + 0.68 * w, r.top() + 0.07 * h, r.left() + 0.86 * w, r.top() + 0.09 * h, r.right(), r.top() + 0.1 * h);
    p.lineTo(r.right(), r.top() + 0.45 * h);
    p.cubicTo(r.right(), r.top() + 0.75 * h, r.left() + 0.74 * w, r.top() + 0.9 * h, r.left() + 0.5 * w, r.bottom());
    p.cubicTo(r.left() + 0.26 * w, r.top() + 0.9 * h, r.left(), r.top() + 0.75 * h, r.left(), r.top() + 0.45 * h);
    p.lineTo(r.left(), r.top() + 0.1 * h);
    p.cubicTo(
        r.left() + 0.14 * w, r.top() + 0.09 * h, r.left() + 0.32 * w, r.top() + 0.07 * h, r.left() + 0.5 * w, r.top());
    p.closeSubpath();
    return p;
}

// Four tones of one metal, used as gradient stops by metalBrush and paintDial. The constants below
// are filled by position, so the field order matters.
struct Metal {
    QColor hi, mid, low, edge;
};
const Metal goldMetal {
    QColor::fromRgb(0xFFF1B8), QColor::fromRgb(0xE2B84A), QColor::fromRgb(0x8A6418), QColor::fromRgb(0xF7D77E)};
const Metal silverMetal {
    QColor::fromRgb(0xF4F6F8), QColor::fromRgb(0xAEB4BE), QColor::fromRgb(0x545A64), QColor::fromRgb(0xD8DCE2)};
const Metal amberMetal {
    QColor::fromRgb(0xFFE3A0), QColor::fromRgb(0xC98F2A), QColor::fromRgb(0x6E4A12), QColor::fromRgb(0xF0B855)};

// The gradient runs from corner to corner of r in painter coordinates, so r has to be the box of
// the shape being filled. The edge tone at 0.55 is lighter than its neighbours and gives a second
// band of light.
QLinearGradient metalBrush(const QRectF& r, const Metal& m)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, m.hi);
    g.setColorAt(0.35, m.mid);
    g.setColorAt(0.55, m.edge);
    g.setColorAt(0.8, m.low);
    g.setColorAt(1.0, m.mid);
    return g;
}

// Leaves its own brush and no pen set on the painter, so a caller must choose both again before
// drawing outlines. The alpha falls to zero at the radius, so the circle has no visible rim; a
// colour with alpha 0.22 is down to about 0.1 at 40% of the way.
void softGlow(QPainter& p, QPointF c, qreal radius, const QColor& colour)
{
    QRadialGradient g(c, radius);
    g.setColorAt(0.0, colour);
    g.setColorAt(0.4, withAlpha(colour, colour.alphaF() * 0.45));
    g.setColorAt(1.0, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

// The emblem: a metal shield with a bevel, a dark field and a rising chevron mark.
void paintShield(QPainter& p, const QRectF& r, const Metal& m, bool detail = true)
{
    // Saved and restored so that the hints, pen and brush set here do not leak into the caller's
    // drawing. The early return below needs its own restore to keep the pair balanced.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outer = shieldPath(r);
    p.fillPath(outer, metalBrush(r, m));
    // Without detail only the metal silhouette is drawn. drawIcon asks for this below 32 px, where
    // the field and chevrons would be a few pixels wide.
    if (!detail) {
        p.restore();
        return;
    }
    // All margins follow from the width, with more room at the bottom, where the shield narrows to
    // a point. A width of 260 gives 22.1 at the sides, 24.3 at the top and 27.6 at the bottom.
    const qreal inset = r.width() * 0.085;
    const QRectF innerBox = r.adjusted(inset, inset * 1.1, -inset, -inset * 1.25);
    const QPainterPath inner = shieldPath(innerBox);
    QLinearGradient field(innerBox.topLeft(), innerBox.bottomLeft());
    field.setColorAt(0.0, QColor::fromRgb(0x211A10));
    field.setColorAt(1.0, QColor::fromRgb(0x090806));
    p.fillPath(inner, field);
    // The lower limit keeps the line visible on icons: a shield 16 px wide would get a 0.19 px
    // pen, which is raised to 1.
    p.setPen(QPen(withAlpha(m.hi, 0.55), qMax<qreal>(1.0, r.width() * 0.012)));
    p.drawPath(inner);
    // A soft sheen across the upper field.
    QLinearGradient sheen(innerBox.topLeft(), QPointF(innerBox.left(), innerBox.center().y()));
    sheen.setColorAt(0.0, withAlpha(Qt::white, 0.10));
    sheen.setColorAt(1.0, withAlpha(Qt::white, 0.0));
    // The fill covers the whole field, but the gradient ends transparent at mid-height and stays
    // so below, so only the upper half gets lighter.
    p.fillPath(inner, sheen);
    // The mark: two rising chevrons over a spark.
    const QPointF c = innerBox.center() + QPointF(0, innerBox.height() * 0.02);
    const qreal s = innerBox.width();
    QPainterPath mark;
    for (int k = 0; k < 2; ++k) {
        // The first pass puts a chevron 0.12 s below the centre, the second 0.08 s above it. With
        // y growing downwards, their tips lie at +0.02 s and -0.18 s.
        const qreal y = c.y() + s * (0.12 - 0.2 * k);
        mark.moveTo(c.x() - s * 0.28, y + s * 0.12);
        mark.lineTo(c.x(), y - s * 0.1);
        mark.lineTo(c.x() + s * 0.28, y + s * 0.12);
    }
    QPen pen(QBrush(metalBrush(innerBox, m)), s * 0.085, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(m.hi);
    p.drawEllipse(QPointF(c.x(), c.y() + s * 0.33), s * 0.045, s * 0.045);
    p.restore();
}

bool drawSplashShield()
{
    // The glow's radius of 200 is half the width, so it fades out exactly at the left and right
    // edges and is not cut off.
    QImage img = canvas(400, 472);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    softGlow(p, QPointF(200, 236), 200, withAlpha(gold, 0.22));
    paintShield(p, QRectF(70, 70, 260, 320), goldMetal);
    return save(img, QStringLiteral("images/splash_shield.png"), "PNG");
}

bool drawLogo()
{
    QImage img = canvas(600, 160);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintShield(p, QRectF(14, 18, 104, 126), goldMetal);
    QFont name;
    name.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("sans-serif")});
    // Sizes in pixels, not points, keep the text independent of the screen's resolution.
    name.setPixelSize(60);
    name.setWeight(QFont::Black);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    QPainterPath text;
    // The name is turned into a path so that it can be filled with a gradient. The point given is
    // the left end of the baseline, not the top corner.
    text.addText(QPointF(140, 92), name, QStringLiteral("曜禾云加速"));
    QLinearGradient g(QPointF(140, 30), QPointF(590, 100));
    g.setColorAt(0.0, QColor::fromRgb(0xFFF0B2));
    g.setColorAt(0.5, QColor::fromRgb(0xE6B749));
    g.setColorAt(1.0, QColor::fromRgb(0xC48F26));
    p.fillPath(text, g);
    QFont latin;
    latin.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI"), QStringLiteral("sans-serif")});
    latin.setPixelSize(22);
    latin.setWeight(QFont::DemiBold);
    latin.setLetterSpacing(QFont::AbsoluteSpacing, 9);
    p.setFont(latin);
    p.setPen(withAlpha(lightGold, 0.85));
    p.drawText(QPointF(144, 132), QStringLiteral("QUORVI CLOUD"));
    return save(img, QStringLiteral("images/logo_h_600.png"), "PNG");
}

// --- the connect button's layers: 734 px squares, centre at the middle -------------------------

constexpr int coreSize = 734;

// Changes pen, brush and hints without restoring them; drawCore gives it a painter that is ended
// right afterwards. The radii are fractions of r, about 338 px, which leaves some 29 px free
// around the ring.
void paintDial(QPainter& p, const Metal& m)
{
    const QPointF c(coreSize / 2.0, coreSize / 2.0);
    const qreal r = coreSize * 0.46;
    p.setRenderHint(QPainter::Antialiasing);
    // A bezel ring.
    QPainterPath ring;
    ring.addEllipse(c, r, r);
    ring.addEllipse(c, r * 0.9, r * 0.9);
    // With this rule the inner circle becomes a hole, so the fill covers only the band between 0.9
    // r and r.
    ring.setFillRule(Qt::OddEvenFill);
    QConicalGradient cone(c, 35);
    // The first and last stops share one colour, so the sweep closes without a seam.
    cone.setColorAt(0.0, m.hi);
    cone.setColorAt(0.25, m.low);
    cone.setColorAt(0.5, m.edge);
    cone.setColorAt(0.75, m.low);
    cone.setColorAt(1.0, m.hi);
    p.fillPath(ring, cone);
    p.setPen(QPen(withAlpha(m.hi, 0.6), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.drawEllipse(c, r * 0.9, r * 0.9);
    // Ticks: 60 small, every fifth long.
    for (int i = 0; i < 60; ++i) {
        // Steps of 6 degrees, starting at three o'clock and going clockwise because y points down.
        // Long ticks cover 0.80 r to 0.88 r, short ones start at 0.84 r; both end just inside the
        // ring's inner edge at 0.9 r.
        const qreal ang = qDegreesToRadians(i * 6.0);
        const bool major = i % 5 == 0;
        const qreal r0 = r * (major ? 0.80 : 0.84), r1 = r * 0.88;
        p.setPen(
            QPen(withAlpha(major ? m.hi : m.mid, major ? 0.9 : 0.55), major ? 3.2 : 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(qCos(ang), qSin(ang)) * r0, c + QPointF(qCos(ang), qSin(ang)) * r1);
    }
    // The dark face under the shield.
    QRadialGradient face(c, r * 0.78);
    // The face is drawn after the ticks but ends at 0.78 r, short of where they begin, and fades
    // out over its last 15%.
    face.setColorAt(0.0, QColor::fromRgb(0x1A1610));
    face.setColorAt(0.85, QColor::fromRgb(0x0B0A08));
    face.setColorAt(1.0, withAlpha(QColor::fromRgb(0x0B0A08), 0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(c, r * 0.78, r * 0.78);
    p.setPen(QPen(withAlpha(m.edge, 0.35), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.7, r * 0.7);
}

// Writes each layer as its own picture and stops at the first that fails. The full-size layers
// share one centre, so they can be stacked without offsets. Each painter is ended before its image
// is saved.
bool drawCore()
{
    const QString dir = QStringLiteral("images/core_v15/");
    {
        QImage img = canvas(coreSize, coreSize);
        QPainter p(&img);
        paintDial(p, silverMetal);
        p.end();
        if (!save(img, dir + QStringLiteral("dial_silver.png"), "PNG"))
            return false;
    }
    {
        QImage img = canvas(coreSize, coreSize);
        QPainter p(&img);
        // Painted before the dial so that the glow lies behind it.
        softGlow(p, QPointF(coreSize / 2.0, coreSize / 2.0), coreSize * 0.5, withAlpha(gold, 0.18));
        paintDial(p, goldMetal);
        p.end();
        if (!save(img, dir + QStringLiteral("dial_gold.png"), "PNG"))
            return false;
    }
    {
        // The three tilted orbits of the node painter, in its design units (448 across the image).
        QImage img = canvas(coreSize, coreSize);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal k = coreSize / 448.0;
        struct Orbit {
            qreal rx, ry, tilt;
        };
        const Orbit orbits[] = {{134, 44, -12}, {126, 50, 28}, {124, 48, -38}};
        for (const Orbit& o : orbits) {
            // Each orbit starts again from the saved state; otherwise the shifts and rotations
            // would add up.
            p.save();
            p.translate(224 * k, 228 * k);
            p.rotate(o.tilt);
            // Set in the rotated coordinates, so the bright middle tilts with the ellipse and the
            // ends of its long axis fade.
            QLinearGradient g(QPointF(-o.rx * k, 0), QPointF(o.rx * k, 0));
            g.setColorAt(0.0, withAlpha(lightGold, 0.15));
            g.setColorAt(0.5, withAlpha(lightGold, 0.75));
            g.setColorAt(1.0, withAlpha(lightGold, 0.15));
            p.setPen(QPen(QBrush(g), 2.2 * k));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0, 0), o.rx * k, o.ry * k);
            p.restore();
        }
        p.end();
        if (!save(img, dir + QStringLiteral("orbits.png"), "PNG"))
            return false;
    }
    // Centred in the square: 0.33 + 0.34 / 2 and 0.29 + 0.42 / 2 are both 0.5. The shields, the
    // rim and the tight cut all derive from this box, which keeps them aligned.
    const QRectF shieldBox(coreSize * 0.33, coreSize * 0.29, coreSize * 0.34, coreSize * 0.42);
    const struct {
        const char* name;
        const Metal* metal;
        qreal glow;
    } shields[] = {{"shield_silver.png", &silverMetal, 0.0}, {"shield_connecting.png", &amberMetal, 0.25},
        {"shield_gold.png", &goldMetal, 0.35}};
    for (const auto& s : shields) {
        QImage img = canvas(coreSize, coreSize);
        QPainter p(&img);
        if (s.glow > 0)
            softGlow(p, shieldBox.center(), coreSize * 0.3, withAlpha(gold, s.glow));
        paintShield(p, shieldBox, *s.metal);
        p.end();
        if (!save(img, dir + QString::fromLatin1(s.name), "PNG"))
            return false;
    }
    {
        QImage img = canvas(coreSize, coreSize);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath rim = shieldPath(shieldBox.adjusted(-10, -10, 10, 12));
        // Strokes go from wide and faint (24 px, alpha 0.05) to narrow and stronger (4 px, alpha
        // 0.30). They overlap on the outline, so the light builds up towards it.
        for (int i = 6; i >= 1; --i) {
            p.setPen(QPen(withAlpha(lightGold, 0.05 * (7 - i)), i * 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(rim);
        }
        p.setPen(QPen(QColor::fromRgb(0xFFF4C2), 3.0));
        p.drawPath(rim);
        p.end();
        if (!save(img, dir + QStringLiteral("shield_rim.png"), "PNG"))
            return false;
    }
    {
        // The gold shield alone, cut to its outline, for small places such as a dialog's title.
        const QSize size = shieldBox.size().toSize();
        QImage img = canvas(size.width(), size.height());
        QPainter p(&img);
        paintShield(p, QRectF(QPointF(0, 0), shieldBox.size()), goldMetal);
        p.end();
        if (!save(img, dir + QStringLiteral("shield_gold_tight.png"), "PNG"))
            return false;
    }
    return true;
}

// --- the dark backgrounds ----------------------------------------------------------------------

bool drawBackground(const QString& name, int w, int h, bool login)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Lengths are given for a width of 1920 and scaled by this, so the 2560 picture keeps the same
    // composition.
    const qreal s = w / 1920.0;
    QLinearGradient base(0, 0, w, h);
    base.setColorAt(0.0, QColor::fromRgb(0x0C0A07));
    base.setColorAt(0.5, QColor::fromRgb(0x15110A));
    base.setColorAt(1.0, QColor::fromRgb(0x070605));
    p.fillRect(img.rect(), base);
    // A warm light source and its haze.
    const QPointF light = login ? QPointF(w * 0.72, h * 0.38) : QPointF(w * 0.3, h * 0.3);
    softGlow(p, light, 900 * s, withAlpha(gold, 0.20));
    softGlow(p, light, 380 * s, withAlpha(lightGold, 0.14));
    softGlow(p, QPointF(w - light.x(), h * 0.9), 700 * s, withAlpha(darkGold, 0.10));
    // Bokeh: soft discs of out-of-focus light.
    QRandomGenerator rng(login ? 20261211u : 20261212u);
    for (int i = 0; i < 70; ++i) {
        const QPointF c(rng.bounded(double(w)), rng.bounded(double(h)));
        const qreal r = (8 + rng.bounded(46.0)) * s;
        const qreal alpha = 0.03 + rng.bounded(0.09);
        QRadialGradient g(c, r);
        const QColor col = rng.bounded(3) == 0 ? lightGold : gold;
        g.setColorAt(0.0, withAlpha(col, alpha));
        // Most of the alpha is kept up to 80% of the radius and then drops, which gives a disc
        // with a soft edge instead of a glow.
        g.setColorAt(0.8, withAlpha(col, alpha * 0.8));
        g.setColorAt(1.0, withAlpha(col, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }
    // Circuit traces: right-angled lines with nodes, faint.
    for (int i = 0; i < 26; ++i) {
        QPointF at(rng.bounded(double(w)), rng.bounded(double(h)));
        QPainterPath path(at);
        for (int seg = 0; seg < 4; ++seg) {
            const qreal len = (60 + rng.bounded(220.0)) * s;
            const int dir = rng.bounded(4);
            // Right, down, or one of the two downward diagonals; no segment goes up. The factor
            // 0.7 is close to 1/√2, so diagonals are about as long as straight segments.
            const QPointF step = dir == 0 ? QPointF(len, 0)
                : dir == 1                ? QPointF(0, len)
                : dir == 2                ? QPointF(len * 0.7, len * 0.7)
                                          : QPointF(-len * 0.7, len * 0.7);
            at += step;
            path.lineTo(at);
        }
        p.setPen(QPen(withAlpha(gold, 0.07 + rng.bounded(0.06)), 1.4 * s));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(lightGold, 0.18));
        // The loop has moved the point to the end of the trace, so the node sits there.
        p.drawEllipse(at, 3.2 * s, 3.2 * s);
    }
    // A large faint ring around the light, echoing the connect dial.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(gold, 0.08), 2 * s));
    p.drawEllipse(light, 520 * s, 520 * s);
    p.setPen(QPen(withAlpha(gold, 0.05), 1.2 * s));
    p.drawEllipse(light, 640 * s, 640 * s);
    // Vignette.
    QRadialGradient vignette(QPointF(w / 2.0, h / 2.0), w * 0.75);
    // At 1920x1080 the radius is 1440, so the picture is untouched within 792 px of the centre. A
    // corner, about 1101 px away, gets a black of alpha 91 or so.
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 190));
    p.setPen(Qt::NoPen);
    p.fillRect(img.rect(), vignette);
    p.end();
    // Fine grain keeps the gradients from banding in the JPEG.
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Gives -3 to 3. The same amount goes to all three channels, so the grain changes
            // brightness and hardly the hue; the clamp stops a channel from wrapping at 0 or 255.
            const int n = int(rng.bounded(7u)) - 3;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return save(img, QStringLiteral("images/") + name, "JPG", 90);
}

// --- icons -------------------------------------------------------------------------------------

enum class IconKind { app, trayOn, trayOff };

// Draws each size afresh instead of scaling one picture, so small icons can drop detail. Up to 24
// px the app tile loses its border and glow, and below 32 px the shield is a plain silhouette.
QImage drawIcon(IconKind kind, int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const bool tiny = size <= 24;
    if (kind == IconKind::app) {
        const QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
        QLinearGradient bg(tile.topLeft(), tile.bottomRight());
        bg.setColorAt(0.0, QColor::fromRgb(0x221B10));
        bg.setColorAt(1.0, QColor::fromRgb(0x0B0906));
        p.setPen(tiny ? Qt::NoPen : QPen(withAlpha(gold, 0.6), qMax<qreal>(1.0, s / 64)));
        p.setBrush(bg);
        p.drawRoundedRect(tile, s * 0.2, s * 0.2);
        if (!tiny)
            softGlow(p, tile.center(), s * 0.42, withAlpha(gold, 0.25));
        paintShield(p, QRectF(s * 0.25, s * 0.18, s * 0.5, s * 0.62), goldMetal, size >= 32);
    } else {
        const Metal& m = kind == IconKind::trayOn ? goldMetal : silverMetal;
        paintShield(p, QRectF(s * 0.12, s * 0.04, s * 0.76, s * 0.92), m, size >= 32);
        if (size < 32) {
            // A tiny shield still shows its state: a dark dot for off, a bright core for on.
            p.setPen(Qt::NoPen);
            p.setBrush(kind == IconKind::trayOn ? QColor::fromRgb(0xFFF6D0) : ink);
            p.drawEllipse(QPointF(s * 0.5, s * 0.46), s * 0.13, s * 0.13);
        }
    }
    return img;
}

// Writes an .ico holding one PNG-compressed image per size.
bool writeIco(const QString& rel, IconKind kind, const QList<int>& sizes)
{
    // The images are encoded first because the directory, which precedes them in the file, needs
    // their byte lengths.
    QList<QByteArray> pngs;
    for (int size : sizes) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!drawIcon(kind, size).save(&buffer, "PNG"))
            return fail(QStringLiteral("cannot encode an icon image"));
        pngs << bytes;
    }
    QByteArray ico;
    // The format stores its numbers with the low byte first; writing byte by byte makes this
    // independent of the machine.
    auto u16 = [&ico](quint16 v) { ico.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&ico](quint32 v) {
        for (int i = 0; i < 4; ++i)
            ico.append(char((v >> (8 * i)) & 0xFF));
    };
    u16(0);
    u16(1);
    u16(quint16(sizes.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per size: at 150 for nine
    // sizes, at 118 for seven.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        // Width and height have one byte each, and the format uses 0 for 256.
        ico.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));
        ico.append(char(0)).append(char(0));
        u16(1);
        u16(32);
        u32(quint32(pngs[i].size()));
        u32(offset);
        // Adds up the lengths in list order, so the images must be appended below in that same
        // order.
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        ico.append(png);
    const QString path = root + u'/' + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size() || !file.commit())
        return fail(QStringLiteral("cannot write ") + path);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is created, which picks the platform then. It lets
    // the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: artwork <assets folder>\n");
        return 2;
    }
    root = QDir(args[1]).absolutePath();
    const QList<int> appSizes {16, 20, 24, 32, 40, 48, 64, 96, 256};
    const QList<int> traySizes {16, 20, 24, 32, 40, 48, 64};
    // The chain stops at the first failure; pictures already written stay in place and the exit
    // code is 1. Wrong arguments give 2.
    const bool ok = drawSplashShield() && drawLogo() && drawCore()
        && drawBackground(QStringLiteral("bg_main_1920.jpg"), 1920, 1080, false)
        && drawBackground(QStringLiteral("bg_main_2560.jpg"), 2560, 1440, false)
        && drawBackground(QStringLiteral("bg_login_1920.jpg"), 1920, 1080, true)
        && drawBackground(QStringLiteral("bg_login_2560.jpg"), 2560, 1440, true)
        && writeIco(QStringLiteral("icons/app_icon.ico"), IconKind::app, appSizes)
        && writeIco(QStringLiteral("icons/tray_connected.ico"), IconKind::trayOn, traySizes)
        && writeIco(QStringLiteral("icons/tray_disconnected.ico"), IconKind::trayOff, traySizes)
        && save(drawIcon(IconKind::app, 256), QStringLiteral("icons/app_icon.png"), "PNG");
    return ok ? 0 : 1;
}
