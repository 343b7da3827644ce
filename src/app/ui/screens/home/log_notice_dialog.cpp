/*
 * Builds the card for a notice and records that it has been acknowledged. The constructor stacks
 * the picture or bell, the shortened title, the scrolling text and the button from top to bottom.
 * The button's face has no text until showEvent looks it up and fills it in. A tap on the button
 * runs confirm, which stores the notice's id in the preferences and then closes the overlay.
 * paintEvent draws the card and the bell's circle, and the child widgets paint over them.
 */
#include "ui/screens/home/log_notice_dialog.h"

#include "core/formatters.h"
#include "core/log.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/preferences.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/url_image.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

// The painted face of the button. Its text is a plain field, so code that changes it must also
// call update(), as showEvent does.
class LogNoticeDialog::ConfirmLabel final : public QWidget {
public:
    explicit ConfirmLabel(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(44);
    }
    QString text;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::gold);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        QFont font = AppTheme::dark().font(AppTheme::TextStyle::labelLarge);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Theme::surface);
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

// Lets QTextLayout break the text and copies the lines out until one more than allowed turns up.
// `lines` must be at least 1, because that extra line makes the code read out.last().
QString LogNoticeDialog::clampLines(const QString& text, const QFont& font, qreal width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    int taken = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // `taken` is where the last kept line ends, so taking off its length gives its start: with
        // 30 taken and a last line of 10, `rest` begins at 20. It runs to the end of the whole
        // text, so elidedText has the overflow to cut.
        if (int(out.size()) == lines) {
            // More than fits: the last line kept ends with an ellipsis.
            const QString rest = text.mid(taken - int(out.last().size()));
            out.last() = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength());
        taken = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return out.join(u'\n');
}

// The argument has been moved from once the members are set, so the body must read notice_.
LogNoticeDialog::LogNoticeDialog(Notice notice, QWidget* parent)
    : QWidget(parent)
    , notice_(std::move(notice))
    , confirm_(nullptr)
{
    setObjectName(QStringLiteral("notice-dialog"));
    setFixedWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(12);

    // A missing address and an empty one both lead to the bell.
    const QString image = notice_.img_url().value_or(QString());
    if (!image.isEmpty()) {
        auto* picture = new UrlImage;
        picture->setFixedHeight(140);
        auto* gap = new QWidget;
        gap->setFixedHeight(20);
        picture->setFallback(gap);
        picture->setUrl(QUrl(image));
        column->addWidget(picture);
    } else {
        auto* bell = new QLabel;
        bell->setPixmap(AppIcons::pixmap(AppIcon::notifications, 30, Theme::surface, devicePixelRatioF()));
        bell->setAlignment(Qt::AlignCenter);
        bell->setFixedSize(56, 56);
        bell->setAutoFillBackground(false);
        auto* holder = new QWidget;
        auto* h = new QVBoxLayout(holder);
        h->setContentsMargins(0, 24, 0, 0);
        h->addWidget(bell, 0, Qt::AlignHCenter);
        // paintEvent finds the bell by this name, so the two strings must stay equal.
        bell->setObjectName(QStringLiteral("notice-bell"));
        column->addWidget(holder);
    }
    const QFont titleFont = AppTheme::dark().font(AppTheme::TextStyle::titleMedium);
    // The clamp width is the card's 320 less the 24 pixel margins set on both sides of the title
    // below, which gives 272.
    auto* title = new StyledLabel(
        AppTheme::TextStyle::titleMedium, clampLines(oneLineText(notice_.title()), titleFont, 320 - 48, 3));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignHCenter);
    title->setContentsMargins(24, 0, 24, 0);
    column->addWidget(title);

    auto* body = new StyledLabel(AppTheme::TextStyle::bodyMedium, noticeHtmlToText(notice_.content()), Theme::muted);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setMaximumHeight(200);
    scroll->setContentsMargins(24, 0, 24, 0);
    auto* bodyHolder = new QWidget;
    auto* b = new QVBoxLayout(bodyHolder);
    b->setContentsMargins(24, 0, 24, 0);
    b->addWidget(scroll);
    column->addWidget(bodyHolder, 1);

    auto* label = new ConfirmLabel(nullptr);
    confirmLabel_ = label;
    confirm_ = new TvTap(label, nullptr);
    confirm_->setObjectName(QStringLiteral("notice-confirm"));
    confirm_->setLightRing(true);
    confirm_->setBorderRadius(12);
    confirm_->setOnTap([this] { confirm(); });
    auto* buttonHolder = new QWidget;
    auto* bh = new QVBoxLayout(buttonHolder);
    bh->setContentsMargins(24, 0, 24, 0);
    bh->addWidget(confirm_);
    column->addWidget(buttonHolder);
}

// The text is looked up again at every show, and the painted label and the accessible name are set
// from the same string so that they agree.
void LogNoticeDialog::showEvent(QShowEvent* event)
{
    const AppLocalizations* m = AppLocalizations::of(this);
    confirmLabel_->text = msg(m, &AppLocalizations::gotIt, l10n::tr(u"我知道了"));
    confirmLabel_->update();
    kit::setAccessibleName(confirm_, confirmLabel_->text);
    QWidget::showEvent(event);
}

// Closing comes last, so no member is used after the overlay has been told to go.
void LogNoticeDialog::confirm()
{
    // The dialog closes whether or not the id could be kept; a failure is only logged.
    if (!Preferences::instance().setInt(QString::fromLatin1(seenPreferenceKey), notice_.id()))
        applog::line(u"[Notice]", QStringLiteral("cannot store ") + QString::fromLatin1(seenPreferenceKey));
    OverlayHost::closeOverlayOf(this);
}

void LogNoticeDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    kit::paintCard(p, rect(), 20, Theme::surface, Theme::withOpacity(Theme::gold, 0.25));
    // The bell's gold circle.
    if (QWidget* bell = findChild<QWidget*>(QStringLiteral("notice-bell"))) {
        // The bell sits inside a holder, so its origin has to be mapped to the dialog's
        // coordinates. With a picture instead of a bell the search finds nothing and no circle is
        // drawn.
        const QRectF r(bell->mapTo(this, QPoint(0, 0)), bell->size());
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::gold);
        p.drawEllipse(r);
    }
}
