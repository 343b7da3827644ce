#include "ui/theme/app_icons.h"

#include "ui/theme/app_fonts.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QRectF>

namespace {

QFont glyphFont(qreal pixelSize)
{
    QFont f(AppFonts::icons);
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(AppIcon icon, QColor colour)
        : icon_(icon)
        , colour_(colour)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = colour_;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38f);
        AppIcons::paint(*painter, rect, icon_, c);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(icon_, colour_); }

private:
    AppIcon icon_;
    QColor colour_;
};

} // namespace

bool AppIcons::available()
{
    return AppFonts::available(AppFonts::icons);
}

void AppIcons::paint(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& colour)
{
    if (!available())
        return;
    const qreal side = qMin(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(glyphFont(side));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(char16_t(icon))));
    painter.restore();
}

QPixmap AppIcons::pixmap(AppIcon icon, int size, const QColor& colour, qreal devicePixelRatio)
{
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, QRectF(0, 0, size, size), icon, colour);
    return pm;
}

QIcon AppIcons::icon(AppIcon icon, const QColor& colour)
{
    return QIcon(new GlyphIconEngine(icon, colour));
}
