#include "ui/widgets/app_header.h"

#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/theme/app_fonts.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int above = 16;
constexpr int below = 8;
constexpr int gap = 8;
constexpr int pillPadX = 16;
constexpr int pillPadY = 6;
constexpr int sideRoom = 8;
constexpr int minTitlePx = 12;
} // namespace

AppHeader::AppHeader(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    kit::setAccessibleName(this, title());
}

QString AppHeader::title() const
{
    return l10n::tr(u"曜禾云加速");
}
QString AppHeader::tagline() const
{
    return l10n::tr(u"安全网络连接");
}

QFont AppHeader::titleFont() const
{
    QFont f = AppFonts::font(AppFonts::body, 42, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return f;
}

QFont AppHeader::fittedTitleFont(int width) const
{
    // The product's name is never cut: a narrow header sets it smaller instead.
    QFont f = titleFont();
    const int room = width - 2 * sideRoom;
    const int full = QFontMetrics(f).horizontalAdvance(title());
    if (room > 0 && full > room) {
        int px = qMax(minTitlePx, int(f.pixelSize() * qreal(room) / full));
        f.setPixelSize(px);
        while (px > minTitlePx && QFontMetrics(f).horizontalAdvance(title()) > room)
            f.setPixelSize(--px);
    }
    return f;
}

QFont AppHeader::taglineFont() const
{
    QFont f = AppFonts::font(AppFonts::body, 13);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QSize AppHeader::sizeHint() const
{
    const QFontMetrics t(titleFont()), g(taglineFont());
    const int w = qMax(t.horizontalAdvance(title()), g.horizontalAdvance(tagline()) + 2 * pillPadX) + 2 * sideRoom;
    return {w, above + t.height() + gap + g.height() + 2 * pillPadY + below};
}

QSize AppHeader::minimumSizeHint() const
{
    return {160, sizeHint().height()};
}

void AppHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        kit::setAccessibleName(this, title());
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void AppHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont tf = fittedTitleFont(width());
    const QFontMetrics t(tf);
    const QFontMetrics full(titleFont());
    const QString name = title();
    const qreal tw = t.horizontalAdvance(name);
    const qreal x = (width() - tw) / 2.0;
    QLinearGradient fill(QPointF(x, 0), QPointF(x + tw, 0));
    fill.setColorAt(0.0, QColor(255, 255, 255));
    fill.setColorAt(1.0, QColor(255, 255, 255, int(0.8 * 255)));
    p.setPen(QPen(QBrush(fill), 1));
    p.setFont(tf);
    // A smaller title keeps the header's height: it sits in the full title's line.
    p.drawText(QRectF(0, above, width(), full.height()), Qt::AlignHCenter | Qt::AlignVCenter, name);

    const QFont gf = taglineFont();
    const QFontMetrics g(gf);
    const qreal pw = g.horizontalAdvance(tagline()) + 2 * pillPadX;
    const qreal ph = g.height() + 2 * pillPadY;
    const QRectF pill((width() - pw) / 2.0, above + full.height() + gap, pw, ph);
    p.setPen(QPen(QColor(255, 255, 255, int(0.2 * 255)), 1));
    p.setBrush(QColor(255, 255, 255, int(0.1 * 255)));
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.setFont(gf);
    p.setPen(QColor(255, 255, 255, int(0.7 * 255)));
    p.drawText(pill, Qt::AlignCenter, tagline());
}
