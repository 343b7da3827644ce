#include "ui/screens/splash/splash_v15.h"

#include "core/build_settings.h"
#include "l10n/tr.h"
#include "platform/folders.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/theme/app_fonts.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr double pi = 3.14159265358979323846;
const QColor amber = QColor::fromRgba(0xFFE6B84C);

QColor alpha(const QColor& c, qreal a)
{
    QColor r = c;
    r.setAlphaF(float(qBound<qreal>(0.0, a, 1.0)));
    return r;
}

qreal easeOutCubic(qreal x)
{
    x = qBound<qreal>(0.0, x, 1.0);
    return 1.0 - std::pow(1.0 - x, 3.0);
}

QFont spaced(int px, QFont::Weight weight, qreal spacing)
{
    QFont f = AppFonts::font(AppFonts::body, px, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}
} // namespace

SplashV15::SplashV15(QWidget* parent)
    : QWidget(parent)
    , run_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("splash"));
    QImageReader reader(Folders::assets() + QStringLiteral("/images/splash_shield.png"));
    logo_ = reader.read();
    run_->setStartValue(0.0);
    run_->setEndValue(1.0);
    run_->setDuration(durationMs);
    connect(run_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    run_->start();
    kit::pauseWhileHidden(this, run_);
}

qreal SplashV15::progress() const
{
    if (run_->state() == QAbstractAnimation::Stopped)
        return run_->currentTime() >= run_->duration() ? 1.0 : run_->currentValue().toDouble();
    return run_->currentValue().toDouble();
}

void SplashV15::setProgressForTesting(qreal v)
{
    run_->stop();
    run_->setCurrentTime(int(std::lround(qBound<qreal>(0.0, v, 1.0) * durationMs)));
    update();
}

bool SplashV15::isAnimating() const
{
    return run_->state() == QAbstractAnimation::Running;
}

qreal SplashV15::ease(qreal v, qreal a, qreal b)
{
    return easeOutCubic((v - a) / (b - a));
}

int SplashV15::statusIndex(qreal v)
{
    return v < 0.4 ? 0 : (v < 0.85 ? 1 : 2);
}

QString SplashV15::statusText(int index)
{
    switch (index) {
    case 0:
        return l10n::tr(u"正在初始化…");
    case 1:
        return l10n::tr(u"正在检查登录状态…");
    default:
        return l10n::tr(u"准备就绪");
    }
}

void SplashV15::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

void SplashV15::paintBackground(QPainter& p, qreal v) const
{
    const qreal W = width(), H = height();
    const QPointF P(W / 2.0, 0.46 * H);
    const qreal S = qMin(W, H);
    p.fillRect(rect(), QColor::fromRgba(0xFF07080A));
    QRadialGradient glow(P, 0.85 * S);
    glow.setColorAt(0.0, alpha(amber, 0.16 + 0.05 * std::sin(2 * pi * v)));
    glow.setColorAt(0.45, alpha(QColor::fromRgba(0xFF14110A), 0.85));
    glow.setColorAt(1.0, QColor::fromRgba(0xFF07080A));
    p.fillRect(rect(), glow);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(amber, 0.28), 1.2));
    p.drawEllipse(P, 0.3 * S, 0.3 * S);
    p.setPen(QPen(alpha(amber, 0.14), 1.2));
    p.drawEllipse(P, 0.37 * S, 0.37 * S);

    // The dot circles the inner ring 1.2 times; a soft glow lies over it.
    const qreal a = 1.2 * 2 * pi * v - pi / 2;
    const QPointF dot = P + QPointF(std::cos(a), std::sin(a)) * 0.3 * S;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFFE797));
    p.drawEllipse(dot, 3.2, 3.2);
    QRadialGradient halo(dot, 9 + 12);
    halo.setColorAt(0.0, alpha(amber, 0.22));
    halo.setColorAt(9.0 / 21.0, alpha(amber, 0.16));
    halo.setColorAt(1.0, alpha(amber, 0.0));
    p.setBrush(halo);
    p.drawEllipse(dot, 21, 21);

    const qreal f = 1.0 - std::pow(1.0 - qBound<qreal>(0.0, 2 * v, 1.0), 2.0);
    static const QList<QList<QPointF>> traces = {
        {{0, 110}, {95, 110}, {145, 160}, {230, 160}},
        {{0, 165}, {60, 165}, {115, 220}, {115, 290}},
        {{140, 0}, {140, 65}, {195, 120}, {295, 120}},
    };
    for (int corner = 0; corner < 2; ++corner) {
        p.save();
        if (corner == 1) {
            p.translate(W, H);
            p.rotate(180);
        }
        for (const QList<QPointF>& line : traces) {
            p.setPen(QPen(alpha(amber, 0.3 * f), 1.1));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(line.data(), int(line.size()));
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(amber, 0.55 * f));
            p.drawEllipse(line.last(), 3, 3);
        }
        p.restore();
    }
}

void SplashV15::paintLogo(QPainter& p, const QRectF& box, qreal v, qreal e1, qreal pulse) const
{
    if (logo_.isNull() || e1 <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // Contained in the box, with a sheen drawn only where the logo is opaque.
    const QSizeF fitted = QSizeF(logo_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    QImage layer((fitted * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::SmoothPixmapTransform);
        lp.drawImage(QRectF(QPointF(), fitted), logo_);
        lp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        const qreal pos = (1.6 * v - 0.3) * 2 - 1;
        const auto toX = [&](qreal u) { return (u + 1) / 2 * fitted.width(); };
        // The band runs across the logo and lies wholly beside it before and after the sweep, so
        // the shield shows as drawn once the sweep has passed. (A gradient from the top edge to the
        // bottom edge would run mostly downwards and veil the whole shield at every moment.)
        const qreal mid = fitted.height() / 2;
        QLinearGradient sheen(QPointF(toX(pos - 0.4), mid), QPointF(toX(pos + 0.4), mid));
        sheen.setColorAt(0.0, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.5, QColor(255, 255, 255, int(0.42 * 255)));
        sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
        lp.fillRect(QRectF(QPointF(), fitted), sheen);
    }
    const qreal scale = (0.92 + 0.08 * e1) * (1 + 0.018 * pulse);
    p.save();
    p.setOpacity(e1);
    p.translate(box.center());
    p.scale(scale, scale);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()), layer);
    p.restore();
}

void SplashV15::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal v = progress();
    const qreal e1 = ease(v, 0, 0.35);
    const qreal e2 = ease(v, 0.25, 0.6);
    const qreal pulse = std::sin(2 * pi * 1.5 * v);
    paintBackground(p, v);

    // The centred column: logo, gap, name, slogan, address.
    const QFont nameFont = spaced(38, QFont::Black, 6);
    const QFont sloganFont = spaced(14, QFont::Normal, 5);
    const QFont addressFont = spaced(15, QFont::Normal, 2);
    const QFontMetricsF nm(nameFont), sm(sloganFont), am(addressFont);
    const qreal logoH = 236, logoW = 200, gap = 26;
    const qreal columnH = logoH + gap + nm.height() + 8 + sm.height() + 14 + am.height();
    qreal y = (height() - columnH) / 2.0;
    paintLogo(p, QRectF((width() - logoW) / 2.0, y, logoW, logoH), v, e1, pulse);
    y += logoH + gap;

    p.save();
    p.setOpacity(e2);
    p.translate(0, (1 - e2) * 10);
    const QString name = l10n::tr(u"曜禾云加速");
    const qreal nameW = nm.horizontalAdvance(name);
    QLinearGradient gold(QPointF((width() - nameW) / 2.0, 0), QPointF((width() + nameW) / 2.0, 0));
    gold.setColorAt(0.0, QColor::fromRgba(0xFFFFF0B2));
    gold.setColorAt(0.5, QColor::fromRgba(0xFFE6B749));
    gold.setColorAt(1.0, QColor::fromRgba(0xFFC48F26));
    p.setFont(nameFont);
    p.setPen(QPen(QBrush(gold), 1));
    p.drawText(QRectF(0, y, width(), nm.height()), Qt::AlignCenter, name);
    y += nm.height() + 8;
    p.setFont(sloganFont);
    p.setPen(QColor::fromRgba(0xFFB5AA90));
    p.drawText(QRectF(0, y, width(), sm.height()), Qt::AlignCenter, l10n::tr(u"极速 · 安全 · 稳定"));
    y += sm.height() + 14;
    p.setFont(addressFont);
    p.setPen(QColor::fromRgba(0xFFC9BE9F));
    p.drawText(QRectF(0, y, width(), am.height()), Qt::AlignCenter, buildsettings::serviceWebAddress);
    p.restore();

    // Footer: status and the bar, 64 above the bottom edge.
    p.save();
    p.setOpacity(e2);
    const QFont statusFont = spaced(13, QFont::Normal, 2);
    const QFontMetricsF fm(statusFont);
    const qreal barW = 220, barH = 3;
    const qreal footerBottom = height() - 64;
    const qreal barY = footerBottom - barH;
    const qreal statusY = barY - 12 - fm.height();
    p.setFont(statusFont);
    p.setPen(QColor::fromRgba(0xFFC9BE9F));
    p.drawText(QRectF(0, statusY, width(), fm.height()), Qt::AlignCenter, statusText(statusIndex(v)));
    const QRectF track((width() - barW) / 2.0, barY, barW, barH);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(amber, 0.14));
    p.drawRoundedRect(track, 2, 2);
    const qreal fillW = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(qBound<qreal>(0.0, v, 1.0)) * barW;
    if (fillW > 0) {
        const QRectF fill(track.center().x() - fillW / 2, barY, fillW, barH);
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0.0, QColor::fromRgba(0xFFC48F26));
        g.setColorAt(1.0, QColor::fromRgba(0xFFF7D37A));
        p.setBrush(g);
        p.drawRoundedRect(fill, 2, 2);
    }
    p.restore();
}
