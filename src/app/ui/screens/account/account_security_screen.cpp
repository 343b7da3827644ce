/*
 * Draws the account security page: a loader first, then a card of rows, each with a button where
 * there is something to copy, edit or unbind. build() creates the widgets once; refresh() runs on
 * each change the controller announces, picks the view and ends in retranslate(), which fills in
 * the texts and also serves a language switch alone. The edit buttons open a form whose submit
 * callback calls the controller, and a short notice follows when the form closes with a result.
 * The page can be gone before a dialog or request ends, so the coroutines hold guarded pointers
 * and check them after waiting.
 */
#include "ui/screens/account/account_security_screen.h"

#include "core/async.h"
#include "l10n/tr.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/account/account_form_dialog.h"
#include "ui/screens/account/account_security_controller.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/top_bar.h"
#include "ui/widgets/velor_loader.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr int columnWidth = 560;
// The same for each row, so that all values start at the same x position.
constexpr int labelWidth = 132;

// Positions in rows_. build() appends the rows in exactly this order, and handlers and texts are
// attached through these indexes, so a new row needs the same place in both.
enum RowIndex { idRow, usernameRow, emailRow, passwordRow, telegramRow };

} // namespace

// The card behind the rows: the surface with a faint outline, and a divider between rows.
class AccountSecurityScreen::RowCard final : public QWidget {
public:
    using QWidget::QWidget;

    // Top to bottom as shown, filled by addRow(). The list does not own the rows; they are child
    // widgets of the card.
    QList<QWidget*> rows;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side puts the middle of the 1-pixel pen on the middle of
        // the edge pixels, so the outline is neither clipped nor smeared over two pixels by the
        // antialiasing.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::outline, 1));
        p.setBrush(Theme::surface);
        p.drawRoundedRect(r, 16, 16);
        p.setPen(QPen(Theme::outline, 1));
        // Starts at 1 so that no line is drawn above the first row: five rows give four dividers,
        // each on the top edge of the lower row. The rows are direct children, so their geometry
        // is already in the card's coordinates.
        for (int i = 1; i < rows.size(); ++i) {
            const int y = rows.at(i)->geometry().top();
            p.drawLine(QPointF(Spacing::lg, y), QPointF(width() - Spacing::lg, y));
        }
    }
};

namespace {

// A value that is cut with an ellipsis when the row is too narrow; text() keeps all of it.
class ValueLabel final : public StyledLabel {
public:
    using StyledLabel::StyledLabel;

    // A plain label asks for the full width of its text and would stop the row from getting
    // narrower. Zero width lets the layout squeeze it, and paintEvent() then shortens what is
    // drawn.
    QSize minimumSizeHint() const override { return QSize(0, StyledLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        // Cut in the middle so that both ends stay readable, for example the start of an e-mail
        // address and its domain.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
        p.drawText(contentsRect(), int(alignment()), shown);
    }
};

} // namespace

AccountSecurityScreen::AccountSecurityScreen(QWidget* parent)
    : AccountSecurityScreen(nullptr, parent)
{
}

// Takes a ready controller or makes its own; either way it becomes a child of the page and is
// deleted with it. The signal is connected before load() starts, because load() emits changed
// before its first wait. The refresh() in between shows the loader, as a fresh controller counts
// as loading.
AccountSecurityScreen::AccountSecurityScreen(AccountSecurityController* controller, QWidget* parent)
    : PageScaffold(QString(), parent)
    , controller_(controller ? controller : new AccountSecurityController(this))
{
    if (controller)
        controller->setParent(this);
    setObjectName(QStringLiteral("acct-security-page"));
    build();
    connect(controller_, &AccountSecurityController::changed, this, &AccountSecurityScreen::refresh);
    refresh();
    async::fireAndForget(controller_->load(), QStringLiteral("[Account]"));
}

// Builds both views once: index 0 is the loader and index 1 the scrolling list, an order refresh()
// relies on. Labels and buttons are made without text, because retranslate() writes all of it and
// can do so again in another language.
void AccountSecurityScreen::build()
{
    auto* stack = new QWidget(this);
    views_ = new QStackedLayout(stack);
    setBody(stack);

    auto* loading = new QWidget(stack);
    auto* centre = new QVBoxLayout(loading);
    loader_ = new VelorLoader(48, std::nullopt, false, loading);
    loader_->setObjectName(QStringLiteral("acct-loading"));
    centre->addWidget(loader_, 0, Qt::AlignCenter);
    views_->addWidget(loading);

    auto* scroll = new QScrollArea(stack);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the width of the viewport, so the long texts wrap with the window; the
    // column itself stops growing at columnWidth.
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    auto* across = new QHBoxLayout(body);
    across->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::xxl);
    list_ = new QWidget(body);
    list_->setMaximumWidth(columnWidth);
    across->addWidget(list_);
    scroll->setWidget(body);
    views_->addWidget(scroll);

    auto* col = kit::flushColumn(list_, 0);

    error_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, {}, Theme::error, list_);
    error_->setObjectName(QStringLiteral("acct-error"));
    error_->setWordWrap(true);
    error_->setContentsMargins(0, 0, 0, Spacing::md);
    col->addWidget(error_);

    retry_ = new ActionButton(
        ActionButton::Kind::outlined, {},
        [this] { async::fireAndForget(controller_->load(), QStringLiteral("[Account]")); }, list_);
    retry_->setObjectName(QStringLiteral("acct-retry"));
    retry_->setHeight(44);
    col->addWidget(retry_, 0, Qt::AlignHCenter);

    auto* card = new RowCard(list_);
    card_ = card;
    card_->setObjectName(QStringLiteral("acct-card"));
    // This layout must exist before the first addRow(), which puts its row into card->layout().
    auto* rowsColumn = new QVBoxLayout(card_);
    rowsColumn->setContentsMargins(0, Spacing::xs, 0, Spacing::xs);
    rowsColumn->setSpacing(0);
    rows_.append(addRow(card_, AppIcon::verifiedUser, "acct-copy-id", true));
    rows_.append(addRow(card_, AppIcon::person, "acct-username", false));
    rows_.append(addRow(card_, AppIcon::email, "acct-email", false));
    rows_.append(addRow(card_, AppIcon::lock, "acct-password", false));
    rows_.append(addRow(card_, AppIcon::telegram, "acct-tg-unbind", false));
    col->addWidget(card_);

    // addRow() makes the buttons with an empty action, so each gets its handler here, once its
    // index in rows_ is known.
    rows_[idRow].action->setAction([this] { copyId(); });
    rows_[usernameRow].action->setAction([this] { editUsername(); });
    rows_[emailRow].action->setAction([this] { editEmail(); });
    rows_[passwordRow].action->setAction([this] { editPassword(); });
    rows_[telegramRow].action->setAction([this] { unbindTelegram(); });

    col->addSpacing(Spacing::md);
    hint_ = new StyledLabel(AppTheme::TextStyle::bodySmall, {}, Theme::muted, list_);
    hint_->setObjectName(QStringLiteral("acct-hint"));
    hint_->setWordWrap(true);
    hint_->setContentsMargins(Spacing::xs, 0, Spacing::xs, 0);
    col->addWidget(hint_);
    col->addStretch(1);
}

// Creates one row: icon, fixed-width label, value and button. The key names the button, and the
// value takes it with a suffix, so "acct-email" also gives "acct-email-value". Only the value has
// a stretch factor, so it takes the leftover width and is the part that shrinks in a narrow
// window.
AccountSecurityScreen::Row AccountSecurityScreen::addRow(RowCard* card, AppIcon icon, const char* key, bool mono)
{
    auto* row = new QWidget(card);
    row->setMinimumHeight(60);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    line->setSpacing(Spacing::md);

    auto* symbol = new QLabel(row);
    symbol->setPixmap(AppIcons::pixmap(icon, 20, Theme::gold, devicePixelRatioF()));
    symbol->setFixedSize(24, 24);
    symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(symbol);

    Row out;
    out.label = new StyledLabel(AppTheme::TextStyle::bodyMedium, {}, Theme::muted, row);
    out.label->setFixedWidth(labelWidth);
    line->addWidget(out.label);

    out.value = new ValueLabel(AppTheme::TextStyle::bodyLarge, {}, Theme::text, row);
    out.value->setObjectName(QString::fromLatin1(key) + QStringLiteral("-value"));
    out.value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (mono) {
        // The colour first: setting it applies the text style's font again.
        out.value->setColour(Theme::gold);
        QFont f = AppFonts::monoFont(15, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        out.value->setFont(f);
    }
    line->addWidget(out.value, 1);

    out.action = new ActionButton(ActionButton::Kind::outlined, {}, {}, row);
    out.action->setObjectName(QString::fromLatin1(key));
    out.action->setHeight(34);
    line->addWidget(out.action);

    card->layout()->addWidget(row);
    // The painter needs the row as well: one that is only in the layout would get no divider.
    card->rows.append(row);
    return out;
}

// Turns the controller's state into what is visible. Loading without a profile shows the loader;
// with a profile the card stays during a reload; no load and no profile leaves the error text and
// the retry button.
void AccountSecurityScreen::refresh()
{
    const auto& profile = controller_->profile();
    const bool waiting = controller_->loading() && !profile;
    views_->setCurrentIndex(waiting ? 0 : 1);
    error_->setVisible(controller_->error().has_value());
    // Around the retry button the texts stand centred, like the button.
    error_->setAlignment(profile ? Qt::AlignLeft : Qt::AlignHCenter);
    hint_->setAlignment(profile ? Qt::AlignLeft : Qt::AlignHCenter);
    error_->setText(controller_->error().value_or(QString()));
    retry_->setVisible(!profile);
    card_->setVisible(profile.has_value());
    // The focus moves to the retry button once, at the first failure. The flag stays set, so later
    // changes do not pull the focus away from where the user has put it.
    if (!waiting && !profile && !retryFocused_) {
        retryFocused_ = true;
        retry_->setFocus(Qt::OtherFocusReason);
    }
    retranslate();
}

// Writes the texts in the current language from the controller's present state, so repeating the
// call is harmless. The fixed texts come first; everything after the early return needs a profile,
// and without one refresh() keeps the card hidden.
void AccountSecurityScreen::retranslate()
{
    bar()->setTitle(l10n::tr(u"账号与安全"));
    retry_->setLabel(l10n::tr(u"重试"));
    hint_->setText(l10n::tr(u"系统 ID 由系统生成，永久不变。可用 系统 ID / 用户名 / 邮箱 + 密码登录。"));
    rows_[idRow].label->setText(l10n::tr(u"系统 ID"));
    rows_[usernameRow].label->setText(l10n::tr(u"用户名"));
    rows_[emailRow].label->setText(l10n::tr(u"邮箱"));
    rows_[passwordRow].label->setText(l10n::tr(u"登录密码"));
    rows_[telegramRow].label->setText(QStringLiteral("Telegram"));

    const auto& profile = controller_->profile();
    if (!profile)
        return;
    const QString id = profile->accountId();
    rows_[idRow].value->setText(id.isEmpty() ? QStringLiteral("—") : id);
    rows_[idRow].action->setLabel(l10n::tr(u"复制"));
    // Nothing to copy.
    rows_[idRow].action->setVisible(!id.isEmpty());

    // An empty username means none is set, and the button then offers to set one instead of
    // changing it. The e-mail and password rows follow the same pattern.
    const bool named = !profile->username().isEmpty();
    rows_[usernameRow].value->setText(named ? profile->username() : l10n::tr(u"未设置"));
    rows_[usernameRow].action->setLabel(named ? l10n::tr(u"修改") : l10n::tr(u"设置"));

    const bool mailed = !profile->email().isEmpty();
    rows_[emailRow].value->setText(mailed ? profile->email() : l10n::tr(u"未绑定"));
    rows_[emailRow].action->setLabel(mailed ? l10n::tr(u"换绑") : l10n::tr(u"绑定"));

    const bool locked = profile->hasPassword();
    rows_[passwordRow].value->setText(locked ? l10n::tr(u"已设置") : l10n::tr(u"未设置"));
    rows_[passwordRow].action->setLabel(locked ? l10n::tr(u"修改密码") : l10n::tr(u"设置密码"));

    rows_[telegramRow].value->setText(profile->telegramBound() ? l10n::tr(u"已绑定") : l10n::tr(u"未绑定"));
    rows_[telegramRow].action->setLabel(l10n::tr(u"解绑"));
    // The button can be missing although the row says bound: an account with Telegram but no
    // e-mail shows its state and cannot be unbound from here.
    rows_[telegramRow].action->setVisible(controller_->unbindOffered());
    // The dividers are painted from the rows' positions, so the card is asked to repaint after the
    // contents changed.
    card_->update();
}

void AccountSecurityScreen::toast(const QString& text, bool failed)
{
    showNotice(text, failed ? SnackBarHost::Kind::error : SnackBarHost::Kind::success);
}

void AccountSecurityScreen::copyId()
{
    const auto& profile = controller_->profile();
    // An empty ID would overwrite whatever the clipboard holds with nothing.
    if (!profile || profile->accountId().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(profile->accountId());
    toast(l10n::tr(u"系统 ID 已复制"));
}

void AccountSecurityScreen::editUsername()
{
    const auto& profile = controller_->profile();
    if (!profile)
        return;
    const bool named = !profile->username().isEmpty();
    QPointer<AccountSecurityController> controller(controller_);
    auto* dialog = new AccountFormDialog({{l10n::tr(u"用户名"), false, std::nullopt}},
        [controller](QStringList texts) -> QCoro::Task<std::optional<QString>> {
            // With the controller gone the form gets none, the same answer as for a saved name. No
            // notice follows, because the controller is a child of the page and openForm() checks
            // the page first.
            if (!controller)
                co_return std::nullopt;
            co_return co_await controller->saveUsername(texts.value(0));
        },
        named ? l10n::tr(u"修改用户名") : l10n::tr(u"设置用户名"), {}, {profile->username()});
    openForm(dialog, l10n::tr(u"用户名已保存"));
}

// Opens the form for a new address and its code. The extra widget holds the send button, which
// takes the address from the first field and reports through setMessage; submitting passes both
// fields to bindEmail().
void AccountSecurityScreen::editEmail()
{
    const auto& profile = controller_->profile();
    if (!profile)
        return;
    QPointer<AccountSecurityController> controller(controller_);
    const AccountFormDialog::Extra sendCode
        = [controller](const QList<QLineEdit*>& inputs, AccountFormDialog::SetMessage setMessage) -> QWidget* {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* send = new ActionButton(ActionButton::Kind::outlined, l10n::tr(u"发送验证码"), {}, line);
        send->setObjectName(QStringLiteral("acct-send-code"));
        send->setHeight(36);
        row->addWidget(send);
        row->addStretch(1);
        // The field is kept rather than its text, so the code goes to the address that stands
        // there at the moment of the click.
        QPointer<QLineEdit> address(inputs.value(0));
        send->setAction([controller, address, setMessage] {
            if (!controller || !address || controller->sendingCode())
                return;
            // What the coroutine needs is passed as parameters, which are copied into its frame.
            // Captures would live in the lambda object, a temporary already gone when the answer
            // arrives and setMessage is called.
            async::fireAndForget(
                [](QPointer<AccountSecurityController> controller, QString email,
                    AccountFormDialog::SetMessage setMessage) -> QCoro::Task<> {
                    const std::optional<QString> message = co_await controller->sendBindCode(email);
                    if (message) {
                        // Sent and failed arrive as the same type, so the text itself decides the
                        // colour. When another request is already running there is no text, and
                        // the message line stays as it is.
                        const bool sent = *message == AccountSecurityController::codeSentText();
                        setMessage(*message, sent ? Theme::success : Theme::error);
                    }
                }(controller, address->text(), setMessage),
                QStringLiteral("[Account]"));
        });
        // One request at a time.
        auto follow = [controller, send] { send->setEnabled(!controller || !controller->sendingCode()); };
        // The button is the context object, so the connection ends when the form and its button
        // are deleted.
        QObject::connect(controller, &AccountSecurityController::changed, send, follow);
        // A request started from an earlier form may still be running, so the state is set at once
        // instead of at the next change.
        follow();
        return line;
    };
    auto* dialog = new AccountFormDialog(
        {{l10n::tr(u"新邮箱"), false, AccountFormField::Keyboard::email},
            {l10n::tr(u"6 位验证码"), false, AccountFormField::Keyboard::digits}},
        [controller](QStringList texts) -> QCoro::Task<std::optional<QString>> {
            if (!controller)
                co_return std::nullopt;
            co_return co_await controller->bindEmail(texts.value(0), texts.value(1));
        },
        profile->email().isEmpty() ? l10n::tr(u"绑定邮箱") : l10n::tr(u"换绑邮箱"), sendCode);
    openForm(dialog, l10n::tr(u"邮箱已绑定"));
}

void AccountSecurityScreen::editPassword()
{
    const auto& profile = controller_->profile();
    if (!profile)
        return;
    // Read once and used for the fields, the submit callback and the notice, so the three agree
    // even if the profile changes while the form is open.
    const bool hadPassword = profile->hasPassword();
    QList<AccountFormField> fields;
    if (hadPassword)
        fields.append({l10n::tr(u"旧密码"), true, AccountFormField::Keyboard::password});
    fields.append({l10n::tr(u"新密码（至少 8 位）"), true, AccountFormField::Keyboard::password});
    fields.append({l10n::tr(u"确认新密码"), true, AccountFormField::Keyboard::password});
    QPointer<AccountSecurityController> controller(controller_);
    auto* dialog = new AccountFormDialog(
        fields,
        [controller, hadPassword](QStringList texts) -> QCoro::Task<std::optional<QString>> {
            if (!controller)
                co_return std::nullopt;
            // Lines the texts up with the three-field form: [new, repeated] becomes [empty, new,
            // repeated], so indexes 1 and 2 mean the same in both cases.
            if (!hadPassword)
                texts.prepend(QString());
            co_return co_await controller->changePassword(hadPassword, texts.value(0), texts.value(1), texts.value(2));
        },
        hadPassword ? l10n::tr(u"修改密码") : l10n::tr(u"设置密码"));
    openForm(dialog, hadPassword ? l10n::tr(u"密码已修改") : l10n::tr(u"密码已设置，可用系统 ID / 用户名 + 密码登录"));
}

// Shows the form and waits until it closes. The notice appears only when the form gives a result;
// closed without one, done is empty and nothing is said. Refused input is not handled here, as the
// submit callback returns that text to the form.
void AccountSecurityScreen::openForm(AccountFormDialog* dialog, const QString& savedText)
{
    QPointer<AccountSecurityScreen> self(this);
    async::fireAndForget(
        [](QPointer<AccountSecurityScreen> self, AccountFormDialog* dialog, QString savedText) -> QCoro::Task<> {
            const auto done = co_await OverlayHost::of(self)->open<QStringList>(dialog, DialogFrame::options());
            if (self && done)
                self->toast(savedText);
        }(self, dialog, savedText),
        QStringLiteral("[Account]"));
}

// Asks for confirmation, then unbinds. The value each button hands to close() is what the waiting
// open() call below receives, so nothing is sent to the panel before the dialog has been answered.
void AccountSecurityScreen::unbindTelegram()
{
    if (!controller_->unbindOffered())
        return;
    auto* confirm = new DialogFrame(l10n::tr(u"解绑 Telegram"));
    confirm->setObjectName(QStringLiteral("acct-unbind-dialog"));
    confirm->setMaxWidth(400);
    auto* text = new StyledLabel(AppTheme::TextStyle::bodyMedium,
        l10n::tr(u"解绑后需用系统 ID / 用户名 / 邮箱 + 密码或邮箱验证码登录。"), Theme::muted);
    text->setWordWrap(true);
    confirm->setContent(text);
    QPointer<DialogFrame> frame(confirm);
    TvTap* cancel = confirm->addAction(l10n::tr(u"取消"), DialogFrame::ActionKind::text, [frame] {
        if (frame)
            frame->close(false);
    });
    cancel->setObjectName(QStringLiteral("acct-unbind-cancel"));
    TvTap* ok = confirm->addAction(l10n::tr(u"确定解绑"), DialogFrame::ActionKind::primary, [frame] {
        if (frame)
            frame->close(true);
    });
    ok->setObjectName(QStringLiteral("acct-unbind-ok"));
    QPointer<TvTap> focusFirst(cancel);
    // Queued because the dialog is opened only further down; the focus is set when control is back
    // in the event loop. It starts on cancel, so a hasty press of the confirm key does not unbind.
    QMetaObject::invokeMethod(
        confirm,
        [focusFirst] {
            if (focusFirst)
                focusFirst->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);

    QPointer<AccountSecurityScreen> self(this);
    async::fireAndForget(
        [](QPointer<AccountSecurityScreen> self, DialogFrame* confirm) -> QCoro::Task<> {
            const std::optional<bool> yes = co_await OverlayHost::of(self)->open<bool>(confirm, DialogFrame::options());
            // Stops in three cases: the page is gone, the dialog closed without an answer, or the
            // answer was cancel.
            if (!self || !yes || !*yes)
                co_return;
            // The controller itself puts a failure above the card and reloads the profile after a
            // success, so only the notice is left to do here.
            const std::optional<QString> failure = co_await self->controller_->unbindTelegram();
            if (!self)
                co_return;
            if (failure)
                self->toast(*failure, true);
            else
                self->toast(l10n::tr(u"已解绑 Telegram"));
        }(self, confirm),
        QStringLiteral("[Account]"));
}

// A language switch rewrites the texts of the existing widgets, so the loaded profile stays and no
// request is sent.
void AccountSecurityScreen::changeEvent(QEvent* event)
{
    PageScaffold::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}
