/*
 * Draws the shell's navigation rail and keeps its selected tab, texts and logo up to date.
 * DesktopNav makes one NavEntry for each given row, in the same order, and later pairs the two
 * lists by index to choose a tab or fetch a label. A selection change drives one highlight value
 * in the entry, from 0 to 1, and painting derives glow, fill and colours from it. Labels are
 * fetched again on a language change and on showing.
 */
#include "ui/screens/shell/desktop_nav.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "panel/app_info.h"
#include "platform/folders.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/flush_layout.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/styled_label.h"

#include <QDir>
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

NavEntry::NavEntry(AppIcon icon, bool tab, QWidget* parent)
    : TvTap(parent)
    , icon_(icon)
    , tab_(tab)
    , fade_(new QVariantAnimation(this))
{
    setBorderRadius(14);
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    if (tab_)
        setAccessibleRole(AccessibleRole::pageTab);
    fade_->setDuration(200);
    // highlight_ is what paintEvent() reads, so each animation step stores its value there and
    // asks for a repaint.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        highlight_ = v.toReal();
        update();
    });
}

void NavEntry::setLabel(const QString& label)
{
    label_ = label;
    // The label is painted by hand, so assistive tools get it only through this name.
    kit::setAccessibleName(this, label);
    update();
}

void NavEntry::setSelected(bool selected)
{
    // Action entries ignore selection, and a repeated call with the same state leaves a running
    // fade alone.
    if (!tab_ || selected == selected_)
        return;
    selected_ = selected;
    setAccessibleChecked(selected);
    fade_->stop();
    // Starts from the value now on screen, so a change in mid-fade does not jump: deselected at
    // 0.4, the entry fades from 0.4 to 0.
    fade_->setStartValue(highlight_);
    fade_->setEndValue(selected ? 1.0 : 0.0);
    // A hidden entry takes its final look at once. The first tab, selected in the rail's
    // constructor, thus appears highlighted without a fade.
    if (isVisible())
        fade_->start();
    else {
        highlight_ = selected ? 1.0 : 0.0;
        update();
    }
}

void NavEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (highlight_ > 0) {
        // A soft gold glow around a gold fill at 20 %.
        for (int i = 3; i >= 1; --i) {
            // The three layers overlap, so the glow is densest next to the fill and thins
            // outwards. The radius grows with the outset to keep the corners concentric. At
            // highlight 0.5 each layer has an opacity of 0.025 and the fill 0.1.
            QPainterPath glow;
            glow.addRoundedRect(r.adjusted(-i, -i, i, i), 14 + i, 14 + i);
            p.fillPath(glow, Theme::withOpacity(Theme::gold, 0.05 * highlight_));
        }
        QPainterPath fill;
        fill.addRoundedRect(r, 14, 14);
        p.fillPath(fill, Theme::withOpacity(Theme::gold, 0.2 * highlight_));
    }
    const QColor dim = Theme::withOpacity(Qt::white, 0.6);
    const QColor iconColour = tab_ ? Theme::mix(dim, Theme::gold, highlight_) : Theme::gold;
    AppIcons::paint(p, QRectF(r.left() + 14, r.center().y() - 11, 22, 22), icon_, iconColour);
    QFont font = AppTheme::dark().font(AppTheme::TextStyle::labelLarge);
    // The weight cannot fade; it switches with selected_ while the colours still move.
    font.setWeight(tab_ && selected_ ? QFont::Bold : QFont::Medium);
    p.setFont(font);
    p.setPen(tab_ ? Theme::mix(dim, Qt::white, highlight_) : dim);
    // The 48 px on the left hold a 14 px inset, the 22 px icon and a 12 px gap; 8 px stay free on
    // the right. In an entry 192 px wide, r is 188 wide and the text gets 132 before it is elided.
    const QRectF text(r.left() + 48, r.top(), r.width() - 56, r.height());
    p.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(label_, Qt::ElideRight, text.width()));
}

DesktopNav::DesktopNav(QList<Row> rows, QWidget* parent)
    : QWidget(parent)
    , rows_(std::move(rows))
    , logo_(new QLabel)
    , footer_(new StyledLabel(AppTheme::TextStyle::labelSmall, {}, Theme::muted))
{
    setObjectName(QStringLiteral("desktop-nav"));
    setFixedWidth(railWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 22, 12, 16);
    column->setSpacing(12);

    QImageReader reader(QDir(Folders::assets()).filePath(QStringLiteral("images/logo_h_600.png")));
    const qreal dpr = devicePixelRatioF();
    const QSize source = reader.size();
    // An image whose size cannot be read leaves the logo label empty; the check also keeps the
    // division below from a zero width.
    if (source.isValid() && source.width() > 0) {
        // Decodes at device pixels for a logo 188 logical pixels wide. A 600 x 150 source at ratio
        // 2 becomes 376 x 94, and the ratio set on the pixmap shows it as 188 x 47.
        reader.setScaledSize(QSize(int(188 * dpr), int(188.0 * source.height() / source.width() * dpr)));
        QPixmap logo = QPixmap::fromImage(reader.read());
        logo.setDevicePixelRatio(dpr);
        logo_->setPixmap(logo);
    }
    column->addWidget(logo_, 0, Qt::AlignLeft);

    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, Theme::outline);
    divider->setPalette(pal);
    column->addWidget(divider);

    auto* list = new QWidget;
    auto* listLayout = kit::flushColumn(list, 6);
    // entries_ must stay parallel to rows_: setSelectedTab() and retranslate() use one index for
    // both.
    for (const Row& row : rows_) {
        auto* entry = new NavEntry(row.icon, row.tab, list);
        entry->setObjectName(QString::fromLatin1(row.key));
        entry->setOnTap(row.onTap);
        listLayout->addWidget(entry);
        entries_ << entry;
    }
    listLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the widget's background filling on. With list and
    // viewport unfilled, the rail's own background shows through.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    QFont footerFont = footer_->font();
    footerFont.setBold(true);
    footerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    footer_->setFont(footerFont);
    footer_->setWordWrap(true);
    column->addWidget(footer_);

    setSelectedTab(0);
    retranslate();
}

void DesktopNav::setSelectedTab(int tab)
{
    // Counts tab entries only. With rows tab, action, tab, the number 1 selects the third entry; a
    // number matching no tab deselects them all.
    int seen = 0;
    for (int i = 0; i < entries_.size(); ++i)
        if (rows_[i].tab)
            entries_[i]->setSelected(seen++ == tab);
}

void DesktopNav::retranslate()
{
    const AppLocalizations* m = AppLocalizations::of(this);
    kit::setAccessibleName(logo_, l10n::tr(u"曜禾云加速"));
    for (int i = 0; i < entries_.size(); ++i)
        entries_[i]->setLabel(rows_[i].label(m));
    footer_->setText(l10n::trf(u"曜禾云加速 v{v}", {{QStringLiteral("v"), AppInfo::versionName().result()}}));
}

void DesktopNav::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void DesktopNav::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::withOpacity(Theme::deep, 0.96));
    // A line one pixel wide along the right edge, drawn after the background so that it stays
    // visible.
    p.fillRect(QRectF(width() - 1, 0, 1, height()), Theme::outline);
}

void DesktopNav::showEvent(QShowEvent* event)
{
    // The message set is there once the widget is inside the window.
    retranslate();
    QWidget::showEvent(event);
}
