/*
 * Shows the sign-in page as a view of an AuthController, which holds the mode, the field texts,
 * the status and the countdown. Text and taps go to the controller; its changed signal runs
 * refresh, which shows, hides and relabels the widgets, and its fieldsFilled signal runs
 * applyFields, which writes texts back into the fields. build must run first, since refresh uses
 * the widgets unchecked. The window height takes its own path: resizeEvent picks the compact or
 * full form, applyCompactness sizes the logo and spacers, and fitSpacers takes from the spacers
 * what is still missing.
 */
#include "ui/screens/signin/auth_screen.h"

#include "core/async.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/folders.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/animated_size.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/cross_fade.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/signin/login_info_panel.h"
#include "ui/screens/signin/telegram_login_panel.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/brand_background.h"
#include "ui/widgets/check_box.h"
#include "ui/widgets/gradient_card.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/velor_loader.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int formMaxWidth = 480;
constexpr int infoMaxWidth = 420;
constexpr int logoWidth = 300;
constexpr int compactLogoWidth = 200;
// The bound is exclusive: a page 759 high is compact, one 760 high is not.
constexpr int compactBelowHeight = 760;
constexpr int spacing = 48;
constexpr int compactSpacing = 24;
constexpr std::chrono::milliseconds cardResize {300};
constexpr std::chrono::milliseconds logoResize {200};
constexpr int sendControlWidth = 90;
// The least the logo, title and link spacers shrink to when the form would not fit otherwise.
constexpr int tightSpacing = 8;

} // namespace

// One of the three sign-in tabs: gold-tinted with a full gold border and bold text when chosen.
class AuthScreen::TabChip final : public TvTap {
public:
    explicit TabChip(QWidget* parent)
        : TvTap(parent)
    {
        setBorderRadius(12);
        setMinimumHeight(40);
        setCursor(Qt::PointingHandCursor);
        setAccessibleRole(AccessibleRole::pageTab);
    }

    void setText(const QString& text)
    {
        text_ = text;
        kit::setAccessibleName(this, text);
        // The size hint is measured from the text, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    void setSelected(bool selected)
    {
        selected_ = selected;
        setAccessibleChecked(selected);
        update();
    }
    bool selected() const { return selected_; }
    // The row gives all three the same type size (TabRow).
    void setFontPx(int px)
    {
        // TabRow::refit sets the size on every resize. Without this return each resize would post
        // another layout request even when the type size stays the same.
        if (px == fontPx_)
            return;
        fontPx_ = px;
        updateGeometry();
        update();
    }
    // The width the label needs at `px`, taken in bold so that choosing a tab moves nothing.
    int naturalWidth(int px) const
    {
        // A label 80 wide in bold asks for 80 + 2 * 7 = 94.
        return QFontMetrics(labelFont(px, true)).horizontalAdvance(text_) + 2 * textPadding;
    }

    QSize sizeHint() const override { return {naturalWidth(fontPx_), 40}; }
    // Lower than the natural width on purpose of the layout: the row can then become narrower than
    // its labels, and paintEvent elides what does not fit.
    QSize minimumSizeHint() const override { return {60, 40}; }

    static constexpr int textPadding = 7;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        kit::paintCard(p, rect(), 12,
            selected_ ? Theme::withOpacity(Theme::gold, 0.16) : Theme::withOpacity(Theme::deep, 0.7),
            selected_ ? Theme::gold : Theme::outline);
        p.setFont(labelFont(fontPx_, selected_));
        p.setPen(selected_ ? Theme::gold : Theme::muted);
        // Measured with the font just set, so a medium label can still be whole at a width where
        // the bold one is cut. This matters only when refit has reached its smallest size.
        const QString shown = p.fontMetrics().elidedText(text_, Qt::ElideRight, width() - 2 * textPadding);
        p.drawText(rect(), Qt::AlignCenter, shown);
    }

private:
    static QFont labelFont(int px, bool bold)
    {
        return AppFonts::font(AppFonts::body, px, bold ? QFont::Bold : QFont::Medium);
    }

    QString text_;
    bool selected_ = false;
    int fontPx_ = 14;
};

// The row of sign-in tabs: one type size for all three, the largest at which every label fits
// whole (a narrow window takes a smaller one), and each tab as wide as its label asks.
class AuthScreen::TabRow final : public QWidget {
public:
    explicit TabRow(QWidget* parent)
        : QWidget(parent)
        , row_(new QHBoxLayout(this))
    {
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(Spacing::sm);
    }
    void add(TabChip* chip)
    {
        chips_ << chip;
        // The equal stretch holds only until the first refit, which replaces it by the label
        // widths.
        row_->addWidget(chip, 1);
    }
    // Tries 14, 13, 12 and 11 px and takes 10 unmeasured when none of them fits. With a room of
    // 284 and label totals of 300 at 14 px and 280 at 13 px, it settles on 13. The result depends
    // on the width and on the texts, so both resizeEvent and retranslate call it.
    void refit()
    {
        // Three chips have two gaps between them. The lower bound keeps an empty row from counting
        // minus one gap.
        const int room = width() - row_->spacing() * int(std::max<qsizetype>(0, chips_.size() - 1));
        int px = 14;
        for (; px > 10; --px) {
            int total = 0;
            for (const TabChip* chip : chips_)
                total += chip->naturalWidth(px);
            if (total <= room)
                break;
        }
        for (int i = 0; i < chips_.size(); ++i) {
            chips_[i]->setFontPx(px);
            // Stretch factors share the row in proportion to the labels: widths of 90, 110 and 80
            // give the middle tab the most. The floor of 1 keeps a tab from being left without a
            // share beside the others.
            row_->setStretch(i, std::max(1, chips_[i]->naturalWidth(px)));
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        refit();
    }

private:
    QHBoxLayout* row_;
    QList<TabChip*> chips_;
};

namespace {

// The send-code control: a fixed box at the end of the code field, whatever it shows.
class SendCodeTap final : public TvTap {
public:
    explicit SendCodeTap(QWidget* parent)
        : TvTap(parent)
    {
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {sendControlWidth, 40}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

using Getter = QString (AppLocalizationsMessages::*)() const;

// A message of the set, or its English form outside the application's scope.
QString message(const QWidget* w, Getter getter, const char* english)
{
    const AppLocalizations* loc = AppLocalizations::of(w);
    return loc ? (loc->*getter)() : QString::fromUtf8(english);
}

TvField* makeField(QWidget* parent, AppIcon icon)
{
    auto* field = new TvField(parent);
    field->setLeadingIcon(icon);
    return field;
}

} // namespace

AuthScreen::AuthScreen(std::function<void()> onLoginSuccess, QWidget* parent)
    : AuthScreen(std::move(onLoginSuccess), AuthController::Options(), parent)
{
}

// The success handler is needed twice: the controller gets it for its own sign-ins, and the member
// is kept for the Telegram panels that refresh makes later.
AuthScreen::AuthScreen(std::function<void()> onLoginSuccess, AuthController::Options options, QWidget* parent)
    : QWidget(parent)
    , controller_(new AuthController(onLoginSuccess, std::move(options), this))
    , onLoginSuccess_(std::move(onLoginSuccess))
{
    setObjectName(QStringLiteral("auth-screen"));
    build();
    connect(controller_, &AuthController::changed, this, &AuthScreen::refresh);
    connect(controller_, &AuthController::fieldsFilled, this, &AuthScreen::applyFields);
    refresh();
    // Started after the connections and the first refresh: the task runs at once up to its first
    // suspension, and a signal it gave before the connections would be lost.
    async::fireAndForget(controller_->loadSavedCredentials(), QStringLiteral("[Auth]"));
    // The signal reports later changes only, so the present setting is applied by hand once.
    followMotion(MotionPolicy::instance().effectsEnabled());
    connect(&MotionPolicy::instance(), &MotionPolicy::effectsEnabledChanged, this, &AuthScreen::followMotion);
}

// Null unless the Telegram form is shown. refresh deletes the panel when that form goes, so a
// caller must not keep the plain pointer.
TelegramLoginPanel* AuthScreen::telegramPanel() const
{
    return telegram_;
}

bool AuthScreen::entering() const
{
    return enter_ && enter_->state() == QAbstractAnimation::Running;
}

bool AuthScreen::animating() const
{
    // A card not yet at its form's height has a resize to come: the layout has not caught up.
    return cardContent_->running() || cardContent_->height() != cardContent_->targetHeight()
        || compactAnimation_->state() != QAbstractAnimation::Stopped || CrossFade::runningOver(title_);
}

void AuthScreen::followMotion(bool enabled)
{
    // With the effects off the card and the logo take their new size at once.
    cardContent_->setAnimated(enabled);
    if (!enabled && compactAnimation_->state() != QAbstractAnimation::Stopped) {
        // Stopping leaves the logo at a size in between. compact_ has held the target since the
        // run began, so the end state can be applied directly.
        compactAnimation_->stop();
        applyCompactness(compact_ ? 1.0 : 0.0);
    }
}

void AuthScreen::build()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::page);
    setPalette(pal);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    background_ = new BrandBackground(QStringLiteral("bg_login"), 0.2, this);
    stack->addWidget(background_);
    fade_ = new QGraphicsOpacityEffect(background_);
    // The page starts invisible and stays so until showEvent starts the fade.
    fade_->setOpacity(0);
    background_->setGraphicsEffect(fade_);
    enter_ = new QVariantAnimation(this);
    enter_->setDuration(650);
    enter_->setStartValue(0.0);
    enter_->setEndValue(1.0);
    enter_->setEasingCurve(QEasingCurve::InCubic);
    connect(
        enter_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { fade_->setOpacity(v.toReal()); });
    connect(enter_, &QVariantAnimation::finished, this, [this] {
        // An opacity effect renders off screen on every paint: gone once the fade is done.
        background_->setGraphicsEffect(nullptr);
        // Taking the effect off the widget deletes it, so the pointer has to go too. showEvent
        // tests it and therefore does not play the entry again when the page is shown a second
        // time.
        fade_ = nullptr;
    });

    auto* row = new QHBoxLayout(background_);
    row->setContentsMargins(Spacing::xxxl, Spacing::xl, Spacing::xxxl, Spacing::xl);
    row->setSpacing(Spacing::xxl);

    // The form column: scrolls, centred, at most 480 wide.
    auto* scroll = new QScrollArea(background_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width and is at least as high as its content needs, so the
    // stretches in the column can centre a form that fits and a higher one scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(holder);
    column_ = column;
    column->installEventFilter(this);
    column->setMaximumWidth(formMaxWidth);
    // With no alignment given, the layout centres a widget that has reached its maximum width: a
    // holder 600 wide leaves 60 on each side of the column.
    holderRow->addWidget(column);
    scroll->setWidget(holder);
    // The form and the info panel share the row 11 to 9, as far as their limits allow. Of 1000 to
    // share, the panel's part would be 450; its maximum of 420 leaves 580 for the form's side.
    row->addWidget(scroll, 11);

    auto* col = kit::flushColumn(column, 0);
    // Together with the stretch at the end this takes up all spare height, so the spacers between
    // keep exactly the size they are given.
    col->addStretch(1);
    topSpacer_ = new QSpacerItem(0, 48, QSizePolicy::Minimum, QSizePolicy::Fixed);
    col->addSpacerItem(topSpacer_);

    logo_ = new QLabel(column);
    logo_->setObjectName(QStringLiteral("login-logo"));
    logo_->setAlignment(Qt::AlignCenter);
    // Kept at its full resolution, since each step of the size change scales from this picture and
    // not from the last scaled one. If it cannot be read the image is null and the logo label
    // stays without a picture.
    logoImage_ = QImageReader(Folders::assets() + QStringLiteral("/images/logo_h_600.png")).read();
    col->addWidget(logo_, 0, Qt::AlignHCenter);
    midSpacer_ = new QSpacerItem(0, 48, QSizePolicy::Minimum, QSizePolicy::Fixed);
    col->addSpacerItem(midSpacer_);
    // Gives the logo its first picture. The title and link spacers do not exist yet, which is why
    // applyCompactness tests them and fitSpacers returns early at this point.
    applyCompactness(0);
    compactAnimation_ = new QVariantAnimation(this);
    compactAnimation_->setDuration(int(logoResize.count()));
    connect(compactAnimation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { applyCompactness(v.toReal()); });
    kit::pauseWhileHidden(this, compactAnimation_);

    title_ = new StyledLabel(AppTheme::TextStyle::headlineSmall, {}, Theme::text, column);
    title_->setObjectName(QStringLiteral("login-title"));
    title_->setAlignment(Qt::AlignCenter);
    col->addWidget(title_);
    titleSpacer_ = new QSpacerItem(0, Spacing::xl, QSizePolicy::Minimum, QSizePolicy::Fixed);
    col->addSpacerItem(titleSpacer_);

    // The form card.
    form_ = new QWidget;
    cardLayout_ = new QVBoxLayout(form_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(Spacing::lg);
    cardContent_ = new AnimatedSize(form_, cardResize);
    cardContent_->setObjectName(QStringLiteral("login-card-content"));
    auto* card = new GradientCard(
        cardContent_, QMargins(24, 24, 24, 24), 20, 0.8, Theme::withOpacity(Theme::gold, 0.35), column);
    card_ = card;
    col->addWidget(card);

    auto* tabRow = new TabRow(form_);
    tabs_ = tabRow;
    auto tab = [this, tabRow](const char* key, std::function<void()> action) {
        auto* chip = new TabChip(tabs_);
        chip->setObjectName(QString::fromLatin1(key));
        chip->setOnTap(std::move(action));
        tabRow->add(chip);
        return chip;
    };
    // A tap only tells the controller. Which chip looks chosen is set in refresh from the
    // controller's state, so a change made elsewhere shows as well.
    tabPassword_ = tab("login-tab-password", [this] { controller_->setCodeLogin(false); });
    tabCode_ = tab("login-tab-code", [this] { controller_->setCodeLogin(true); });
    tabTelegram_ = tab("login-tab-telegram", [this] { controller_->setTgLogin(); });
    cardLayout_->addWidget(tabs_);

    identifier_ = makeField(form_, AppIcon::person);
    identifier_->setObjectName(QStringLiteral("login-identifier-field"));
    invite_ = makeField(form_, AppIcon::cardGiftcard);
    invite_->setObjectName(QStringLiteral("login-invite-field"));
    code_ = makeField(form_, AppIcon::shield);
    code_->setObjectName(QStringLiteral("login-code-field"));
    password_ = makeField(form_, AppIcon::lock);
    password_->setObjectName(QStringLiteral("login-password-field"));
    newPassword_ = makeField(form_, AppIcon::lock);
    newPassword_->setObjectName(QStringLiteral("login-new-password-field"));
    for (TvField* f : {password_, newPassword_}) {
        f->input()->setEchoMode(QLineEdit::Password);
    }
    for (TvField* f : {identifier_, invite_, code_, password_, newPassword_})
        cardLayout_->addWidget(f);
    // Any change of text, also one made through the accessibility interface (a screen reader, a
    // password manager), which never counts as typed.
    connect(identifier_->input(), &QLineEdit::textChanged, this,
        [this](const QString& t) { controller_->setIdentifier(t); });
    connect(invite_->input(), &QLineEdit::textChanged, this, [this](const QString& t) { controller_->setInvite(t); });
    connect(code_->input(), &QLineEdit::textChanged, this, [this](const QString& t) { controller_->setCode(t); });
    connect(
        password_->input(), &QLineEdit::textChanged, this, [this](const QString& t) { controller_->setPassword(t); });
    connect(newPassword_->input(), &QLineEdit::textChanged, this,
        [this](const QString& t) { controller_->setNewPassword(t); });

    sendControl_ = new SendCodeTap(code_);
    sendControl_->setObjectName(QStringLiteral("login-send-code"));
    sendControl_->setBorderRadius(14);
    // The control sits inside the code field, so it is shown and hidden with that field and
    // refresh does not handle its visibility.
    code_->setTrailing(sendControl_);

    remember_ = new CheckBox({}, true, form_);
    remember_->setObjectName(QStringLiteral("remember-password"));
    connect(remember_, &CheckBox::clicked, this, [this] { controller_->toggleRememberPassword(); });
    cardLayout_->addWidget(remember_, 0, Qt::AlignLeft);

    status_ = new StyledLabel(AppTheme::TextStyle::bodySmall, {}, Theme::lightGold, form_);
    status_->setObjectName(QStringLiteral("login-status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    cardLayout_->addWidget(status_);

    submit_ = new ActionButton(ActionButton::Kind::primary, {}, {}, form_);
    submit_->setObjectName(QStringLiteral("login-submit"));
    submit_->setHeight(50);
    submit_->setBorderRadius(16);
    submit_->setLightRing(true);
    submit_->setBusyLoader(24, Qt::black);
    cardLayout_->addWidget(submit_);

    col->addSpacing(Spacing::xxl);

    // The mode links.
    auto* links = new QWidget(column);
    auto* linkRow = kit::flushRow(links, Spacing::md);
    linkRow->addStretch(1);
    switchLink_ = new TextButton({}, links);
    switchLink_->setObjectName(QStringLiteral("login-switch-mode"));
    // The mode is read at the tap, so one link serves both ways: from sign-in it leads to
    // registration, from registration back to sign-in.
    switchLink_->setAction(
        [this] { setModeAnimated(controller_->mode() == AuthMode::login ? AuthMode::registration : AuthMode::login); });
    linkDivider_ = new QWidget(links);
    linkDivider_->setFixedSize(1, 14);
    linkDivider_->setAutoFillBackground(true);
    {
        QPalette p = linkDivider_->palette();
        p.setColor(QPalette::Window, Theme::withOpacity(Theme::muted, 0.5));
        linkDivider_->setPalette(p);
    }
    forgotLink_ = new TextButton({}, links);
    forgotLink_->setObjectName(QStringLiteral("login-forgot-password"));
    forgotLink_->setAction([this] { setModeAnimated(AuthMode::reset); });
    backLink_ = new TextButton({}, links);
    backLink_->setObjectName(QStringLiteral("login-back"));
    backLink_->setAction([this] { setModeAnimated(AuthMode::login); });
    linkRow->addWidget(switchLink_);
    linkRow->addWidget(linkDivider_);
    linkRow->addWidget(forgotLink_);
    linkRow->addWidget(backLink_);
    linkRow->addStretch(1);
    col->addWidget(links);
    bottomSpacer_ = new QSpacerItem(0, 48, QSizePolicy::Minimum, QSizePolicy::Fixed);
    col->addSpacerItem(bottomSpacer_);
    col->addStretch(1);

    info_ = new LoginInfoPanel(background_);
    info_->setMaximumWidth(infoMaxWidth);
    row->addWidget(info_, 9);
}

// Takes 0 for the full size, 1 for the compact one and the animation's values between. Halfway,
// the spacers are 48 + (24 - 48) * 0.5 = 36 high and the logo is 250 wide. The value is remembered
// so that a run turned round midway can start from it.
void AuthScreen::applyCompactness(qreal compactness)
{
    // A short window gets the smaller logo and spacers, as a page with a keyboard below it does.
    compactness_ = compactness;
    auto between = [compactness](int full, int compact) { return qRound(full + (compact - full) * compactness); };
    spacing_ = between(spacing, compactSpacing);
    topSpacer_->changeSize(0, spacing_, QSizePolicy::Minimum, QSizePolicy::Fixed);
    midSpacer_->changeSize(0, spacing_, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (titleSpacer_)
        titleSpacer_->changeSize(0, between(Spacing::xl, Spacing::md), QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (bottomSpacer_)
        bottomSpacer_->changeSize(0, spacing_, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (!logoImage_.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // Scaled to device pixels and then marked with the ratio: at a ratio of 1.5 the 300 wide
        // logo gets 450 pixels, which are drawn across 300 and stay sharp.
        QImage scaled
            = logoImage_.scaledToWidth(qRound(between(logoWidth, compactLogoWidth) * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        logo_->setPixmap(QPixmap::fromImage(scaled));
    }
    // Changing a spacer's size does not tell the layout. Its cached sizes have to be dropped
    // before fitSpacers measures the column.
    if (QLayout* l = logo_->parentWidget()->layout())
        l->invalidate();
    fitSpacers();
}

void AuthScreen::fitSpacers()
{
    // A short window with the tallest form (the Telegram code) would otherwise scroll by a few
    // pixels: the spacers around the logo and the links give up what is missing, down to a floor.
    if (!column_ || !bottomSpacer_ || height() <= 0)
        return;
    // The size the present compactness asks for, not the one the spacers have now. Starting from
    // it lets them grow back when the form becomes shorter.
    const int base = spacing_;
    QLayout* col = column_->layout();
    // Before the column is shown its width says nothing yet, so the greatest width it can have is
    // used.
    const int width = column_->isVisible() && column_->width() > 0 ? column_->width() : formMaxWidth;
    const int now = col->hasHeightForWidth() ? col->totalHeightForWidth(width) : col->totalSizeHint().height();
    // The measured height contains the three spacers as they are now; this puts them back to the
    // base. With spacers at 30, a base of 48 and 700 measured, the column would need 700 + 3 * 18
    // = 754. It counts on all three having the same size, which the loop below and
    // applyCompactness both keep.
    const int atBase = now + 3 * (base - bottomSpacer_->sizeHint().height());
    // The room is the page less the upper and lower margins of the row that holds the scroll area.
    const int over = atBase - (height() - 2 * Spacing::xl);
    // Each spacer gives a third, rounded up so that the sum is enough: 40 too many takes 14 from
    // each, and 48 becomes 34. With 200 too many the third is 67, the floor of 8 holds and the
    // form scrolls.
    const int each = over <= 0 ? base : qMax(tightSpacing, base - (over + 2) / 3);
    // Invalidating the layout below posts a layout request, which comes back here through
    // eventFilter. The second pass finds the same size and ends the round.
    if (each == bottomSpacer_->sizeHint().height())
        return;
    for (QSpacerItem* s : {topSpacer_, midSpacer_, bottomSpacer_})
        s->changeSize(0, each, QSizePolicy::Minimum, QSizePolicy::Fixed);
    col->invalidate();
}

bool AuthScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The Telegram panel grows by itself once its code arrives.
    if (watched == column_ && event->type() == QEvent::LayoutRequest)
        fitSpacers();
    // The event is passed on, since the column's own layout still has to act on it.
    return QWidget::eventFilter(watched, event);
}

void AuthScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = height() < compactBelowHeight;
    // On the same side of the limit the logo keeps its size, but the room has changed and the
    // spacers are fitted anew.
    if (compact == compact_) {
        fitSpacers();
        return;
    }
    // Set to the target before the animation starts, so further resizes during the run do not
    // start it again and followMotion knows where it was to end.
    compact_ = compact;
    const qreal to = compact ? 1.0 : 0.0;
    compactAnimation_->stop();
    // The first size the page is given is where it starts, not a change.
    const bool change = isVisible() && event->oldSize().height() > 0;
    if (!change || !MotionPolicy::instance().effectsEnabled()) {
        applyCompactness(to);
        return;
    }
    // Starts from the value reached, not from the other end: a window made higher while the run
    // stands at 0.4 goes back from 0.4 without a jump.
    compactAnimation_->setStartValue(compactness_);
    compactAnimation_->setEndValue(to);
    compactAnimation_->start();
}

void AuthScreen::setModeAnimated(AuthMode mode)
{
    if (mode == controller_->mode())
        return;
    // The mode is set inside the callback because that is what changes the title, by way of
    // refresh and retranslate, and the title's change is what the fade covers.
    CrossFade::run(title_, [this, mode] { controller_->setMode(mode); });
}

void AuthScreen::applyFields()
{
    // Only what the controller changed; the cursor stays where the user left it otherwise.
    auto put = [](TvField* f, const QString& text) {
        // Setting a text moves the cursor to the end, even when it is the same text. A text that
        // does differ comes back to the controller through textChanged, with the value it already
        // holds.
        if (f->input()->text() != text)
            f->input()->setText(text);
    };
    put(identifier_, controller_->identifier());
    put(password_, controller_->password());
    put(invite_, controller_->invite());
    put(code_, controller_->code());
    put(newPassword_, controller_->newPassword());
}

// Brings the widgets in line with the controller's whole state without knowing what changed. It
// can run often, so the steps that replace an object, such as the validator, the Telegram panel or
// the send control's content, first compare with what is shown.
void AuthScreen::refresh()
{
    const AuthMode mode = controller_->mode();
    const bool login = mode == AuthMode::login;
    const bool telegram = controller_->showsTelegram();
    const bool codeForm = controller_->showsCodeLogin();

    tabs_->setVisible(login);
    tabCode_->setSelected(controller_->codeLogin() && !controller_->tgLogin());
    tabTelegram_->setSelected(controller_->tgLogin());
    tabPassword_->setSelected(!controller_->codeLogin() && !controller_->tgLogin());

    // A new Telegram session each time its tab comes back.
    if (telegram && !telegram_) {
        telegram_ = new TelegramLoginPanel(TgLoginPlatform::windows, onLoginSuccess_, form_);
        telegram_->setObjectName(QStringLiteral("tg-login-windows"));
        // Index 1 is the place right below the tabs, which build adds to the card first.
        cardLayout_->insertWidget(1, telegram_);
    } else if (!telegram && telegram_) {
        // The pointer becomes null with the deletion, so the test above makes a new panel when the
        // tab is chosen again.
        delete telegram_.data();
    }

    // Password sign-in shows the identifier, password and remember box; code sign-in the
    // identifier and code; registration the identifier, invite, code and password; reset the
    // identifier, code and new password. The Telegram form hides all of them, with the status and
    // the submit button.
    const bool fields = !telegram;
    identifier_->setVisible(fields);
    invite_->setVisible(fields && mode == AuthMode::registration);
    code_->setVisible(fields && (mode != AuthMode::login || codeForm));
    password_->setVisible(fields && (mode == AuthMode::registration || (login && !codeForm)));
    newPassword_->setVisible(fields && mode == AuthMode::reset);
    remember_->setVisible(fields && login && !codeForm);
    remember_->setChecked(controller_->rememberPassword());
    status_->setVisible(fields && controller_->status().has_value());
    submit_->setVisible(fields);
    // While a call runs the button also loses its action, so a second tap cannot submit the form
    // twice.
    submit_->setBusy(controller_->loading());
    if (controller_->loading())
        submit_->setAction({});
    else
        submit_->setAction([this] { async::fireAndForget(controller_->submit(), QStringLiteral("[Auth]")); });

    if (shownCodeForm_ != codeForm) {
        // The sign-in code is six digits; the registration and reset code is whatever the panel sent.
        shownCodeForm_ = codeForm;
        if (codeForm) {
            // Zero to six digits are accepted, so a code still being typed is valid at each step,
            // while a letter or a seventh digit is refused at the key.
            code_->input()->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code_->input()));
            code_->input()->setInputMethodHints(Qt::ImhDigitsOnly);
            code_->setObjectName(QStringLiteral("login-code-field"));
        } else {
            const QValidator* digits = code_->input()->validator();
            // The line edit does not delete a validator that is replaced. It is taken off first
            // and deleted after, so the field does not point to a dead object; when none was set
            // the delete does nothing.
            code_->input()->setValidator(nullptr);
            delete digits;
            code_->input()->setInputMethodHints(Qt::ImhNone);
            code_->setObjectName(QStringLiteral("login-verify-code-field"));
        }
        identifier_->input()->setInputMethodHints(login && !codeForm ? Qt::ImhNone : Qt::ImhEmailCharactersOnly);
        identifier_->setLeadingIcon(login && !codeForm ? AppIcon::person : AppIcon::email);
    }
    if (shownMode_ != mode) {
        shownMode_ = mode;
        // The icon depends on the mode too. Between password sign-in and registration the code
        // form is off both times, so the block above does not run and the icon changes here.
        identifier_->setLeadingIcon(login && !codeForm ? AppIcon::person : AppIcon::email);
    }

    switchLink_->setVisible(mode != AuthMode::reset);
    linkDivider_->setVisible(login);
    forgotLink_->setVisible(login);
    backLink_->setVisible(mode == AuthMode::reset);

    // The order counts: the send control gets its content before retranslate writes to it, and the
    // spacers are fitted last, when visibility and label texts have settled the column's height.
    updateSendControl();
    retranslate();
    fitSpacers();
}

void AuthScreen::updateSendControl()
{
    const AuthController::SendControl state = controller_->sendControl();
    const int seconds = controller_->countdownSeconds();
    const std::pair<AuthController::SendControl, int> shown {state, seconds};
    // refresh also runs for changes that have nothing to do with the code. Nothing is touched
    // then, and the accessible name is not set again.
    if (sendShown_ == shown)
        return;
    // The content is replaced only when the kind of state changes. From 59 to 58 seconds the label
    // stays and just its text is new. The empty first value counts as a change, so the first call
    // always builds the content.
    const bool stateChanged = !sendShown_ || sendShown_->first != state;
    sendShown_ = shown;
    if (stateChanged) {
        QWidget* content = nullptr;
        if (state == AuthController::SendControl::sending) {
            // The holder centres the loader in the control's fixed box.
            auto* holder = new QWidget;
            auto* l = new QHBoxLayout(holder);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(new VelorLoader(18), 0, Qt::AlignCenter);
            content = holder;
        } else {
            auto* label = new StyledLabel(AppTheme::TextStyle::labelLarge, {},
                state == AuthController::SendControl::send ? Theme::gold : Theme::muted);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            content = label;
        }
        sendControl_->setChild(content);
        // A widget added to a parent that is already visible stays hidden until it is shown
        // itself.
        content->show();
    }
    QWidget* content = sendControl_->child();
    if (state == AuthController::SendControl::sending) {
        content->setObjectName(QStringLiteral("loading"));
        sendControl_->setOnTap({});
    } else if (state == AuthController::SendControl::counting) {
        content->setObjectName(QStringLiteral("count_%1").arg(seconds));
        // The cast holds because the content made above is a label in each state but sending. The
        // send branch below and retranslate rely on the same rule.
        static_cast<QLabel*>(content)->setText(QStringLiteral("%1s").arg(seconds));
        sendControl_->setOnTap({});
    } else {
        content->setObjectName(QStringLiteral("send"));
        static_cast<QLabel*>(content)->setText(l10n::tr(u"获取验证码"));
        sendControl_->setOnTap([this] { async::fireAndForget(controller_->sendVerify(), QStringLiteral("[Auth]")); });
    }
    sendControl_->setCursor(state == AuthController::SendControl::send ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Named as shown, so a change of the countdown is announced.
    if (auto* label = qobject_cast<QLabel*>(content))
        kit::setAccessibleName(sendControl_, label->text());
}

// Sets the texts from the present state alone, so it can be called at any time after build: by
// refresh, on show and on a change of language.
void AuthScreen::retranslate()
{
    const AuthMode mode = controller_->mode();
    const bool codeForm = controller_->showsCodeLogin();
    switch (mode) {
    case AuthMode::login:
        title_->setText(message(this, &AppLocalizationsMessages::signInWelcomeBack, "Welcome Back"));
        submit_->setLabel(message(this, &AppLocalizationsMessages::signInLogin, "Login"));
        break;
    case AuthMode::registration:
        title_->setText(message(this, &AppLocalizationsMessages::signInCreateAccount, "Create Account"));
        submit_->setLabel(message(this, &AppLocalizationsMessages::signInRegister, "Register"));
        break;
    case AuthMode::reset:
        title_->setText(message(this, &AppLocalizationsMessages::signInResetPassword, "Reset Password"));
        submit_->setLabel(message(this, &AppLocalizationsMessages::signInResetPassword, "Reset Password"));
        break;
    }
    kit::setAccessibleName(logo_, l10n::tr(u"曜禾云加速"));
    tabPassword_->setText(l10n::tr(u"密码登录"));
    tabCode_->setText(l10n::tr(u"验证码登录"));
    tabTelegram_->setText(l10n::tr(u"Telegram 登录"));
    // New texts have new widths while the row may keep its own, so no resize event would fit the
    // type size again.
    tabs_->refit();

    identifier_->setLabel(mode == AuthMode::login && !codeForm
            ? l10n::tr(u"账号 / 用户名 / 邮箱")
            : message(this, &AppLocalizationsMessages::signInEmail, "Email"));
    invite_->setLabel(message(this, &AppLocalizationsMessages::signInInviteCode, "Invite Code") + QStringLiteral(" (")
        + message(this, &AppLocalizationsMessages::signInOptional, "Optional") + QStringLiteral(")"));
    code_->setLabel(codeForm ? l10n::tr(u"6 位验证码")
                             : message(this, &AppLocalizationsMessages::signInVerificationCode, "Verification Code"));
    password_->setLabel(message(this, &AppLocalizationsMessages::signInPassword, "Password"));
    newPassword_->setLabel(message(this, &AppLocalizationsMessages::signInNewPassword, "New Password"));
    remember_->setLabel(l10n::tr(u"记住密码"));

    QString status;
    if (const auto& s = controller_->status()) {
        // The two fixed notices are kept as kinds and worded here, so they follow a change of
        // language. A text status is shown as it came. With no status the label is emptied, and
        // refresh hides it.
        switch (s->kind) {
        case AuthController::Status::Kind::text:
            status = s->text;
            break;
        case AuthController::Status::Kind::codeSent:
            status = message(this, &AppLocalizationsMessages::signInCodeSent, "Verification code sent");
            break;
        case AuthController::Status::Kind::passwordReset:
            status = message(this, &AppLocalizationsMessages::signInPasswordResetDone,
                "Password reset. Please log in with your new password.");
            break;
        }
    }
    status_->setText(status);

    switchLink_->setLabel(mode == AuthMode::login
            ? message(this, &AppLocalizationsMessages::signInNoAccount, "Don't have an account?")
            : message(this, &AppLocalizationsMessages::signInHaveAccount, "Already have an account?"));
    forgotLink_->setLabel(message(this, &AppLocalizationsMessages::signInForgotPassword, "Forgot Password?"));
    backLink_->setLabel(message(this, &AppLocalizationsMessages::signInBackToLogin, "Back to Login"));
    // A change of language does not pass through updateSendControl, which would return early for
    // an unchanged state anyway. The countdown holds no words and the loader no text, so only this
    // state needs it.
    if (controller_->sendControl() == AuthController::SendControl::send && sendControl_->child()) {
        static_cast<QLabel*>(sendControl_->child())->setText(l10n::tr(u"获取验证码"));
        kit::setAccessibleName(sendControl_, l10n::tr(u"获取验证码"));
    }
}

void AuthScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The message set is known once the page is inside the window.
    retranslate();
    // Starts the entry on the first show only. A show during the fade finds it running, and one
    // after it finds no effect left.
    if (enter_ && fade_ && enter_->state() == QAbstractAnimation::Stopped && fade_->opacity() == 0)
        enter_->start();
}

void AuthScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only the texts depend on the language; modes, visibility and field contents stay as they
    // are.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}
