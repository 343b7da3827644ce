/*
 * Lays out a toolbar, a progress line and a three-page stack around an embedded web view, then
 * keeps them in step with that view. The constructor only builds widgets; init() runs later from
 * the event loop, creates the view and connects its signals, and navigation does nothing until it
 * has set ready_. Signals and actions change a handful of flags, and refresh() derives the visible
 * state from them. Typed text passes through normalize() to the view, and the address the view
 * reports comes back through onUrl().
 */
#include "ui/screens/browser/browser_screen.h"

#include "core/async.h"
#include "core/build_settings.h"
#include "core/errors.h"
#include "core/service_slot.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "platform/web_view.h"
#include "platform/web_view_factory.h"
#include "platform/window_manager.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_stack.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/styled_label.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

QString BrowserScreen::normalize(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QStringLiteral("about:blank");
    static const QRegularExpression scheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://"));
    if (scheme.match(text).hasMatch() || text.startsWith(QStringLiteral("about:")))
        return text;
    if (!text.contains(u' ') && text.contains(u'.'))
        return QStringLiteral("https://") + text;
    // Spaces are left out of the percent-encoding so that they can become plus signs afterwards. A
    // typed plus is already %2B by then: "c++ qt" gives "c%2B%2B+qt".
    QString query = QString::fromLatin1(QUrl::toPercentEncoding(text, " "));
    query.replace(u' ', u'+');
    return QString(buildsettings::webSearchBase) + QStringLiteral("/search?q=") + query;
}

// go() and onUrl() both ask this before filling the field, so a blank page shows the placeholder
// instead of an internal address.
bool BrowserScreen::isBlank(const QString& address)
{
    return address.isEmpty() || address == u"about:blank" || address == u"edge://blank";
}

namespace {
// "Go" has an arrow of its own, apart from Forward's.
constexpr AppIcon goGlyph = AppIcon(0xe941);
} // namespace

BrowserScreen::BrowserScreen(std::optional<QString> initialUrl, QWidget* parent)
    : QWidget(parent)
    , initialUrl_(std::move(initialUrl))
    , toolbar_(new QWidget)
    , close_(new IconButton(AppIcon::close))
    , back_(new IconButton(AppIcon::arrowBack))
    , forward_(new IconButton(AppIcon::arrowForward))
    , reload_(new IconButton(AppIcon::refresh))
    , address_(new QLineEdit)
    , go_(new IconButton(goGlyph))
    , progress_(new ProgressBar(2))
    , content_(new FramelessStack)
    , errorLabel_(new StyledLabel(AppTheme::TextStyle::bodyLarge, {}, Theme::muted))
    , viewHolder_(new QWidget)
{
    setObjectName(QStringLiteral("browser"));
    // Without auto fill, a plain child widget would not paint the palette colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto* column = kit::flushColumn(this, 0);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(8, 6, 8, 6);
    bar->setSpacing(4);
    for (QWidget* w : {static_cast<QWidget*>(close_), static_cast<QWidget*>(back_), static_cast<QWidget*>(forward_),
             static_cast<QWidget*>(reload_)})
        bar->addWidget(w);
    address_->setObjectName(QStringLiteral("browser-address"));
    addressIcon_ = address_->addAction(AppIcons::icon(AppIcon::lock, Theme::muted), QLineEdit::LeadingPosition);
    bar->addWidget(address_, 1);
    bar->addWidget(go_);
    column->addWidget(toolbar_);
    progress_->setTrackVisible(false);
    column->addWidget(progress_);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    // The order of the next additions matters: refresh() picks the pages by number, 0 for the
    // spinner, 1 for the error and 2 for the web view.
    auto* spinnerHolder = new QWidget;
    (new QVBoxLayout(spinnerHolder))->addWidget(new Spinner, 0, Qt::AlignCenter);
    content_->addWidget(spinnerHolder);
    content_->addWidget(errorLabel_);
    auto* holderLayout = new QVBoxLayout(viewHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    content_->addWidget(viewHolder_);
    column->addWidget(content_, 1);

    close_->setAction([this] {
        if (Navigator* nav = Navigator::of(this))
            nav->maybePop();
    });
    back_->setAction([this] {
        if (ready_ && view_)
            view_->back();
    });
    forward_->setAction([this] {
        if (ready_ && view_)
            view_->forward();
    });
    // One button does both jobs; loading_ decides here just as it decides the icon and tooltip in
    // refresh().
    reload_->setAction([this] {
        if (!ready_ || !view_)
            return;
        if (loading_)
            view_->stop();
        else
            view_->reload();
    });
    go_->setAction([this] { go(); });
    connect(address_, &QLineEdit::returnPressed, this, [this] { go(address_->text()); });
    address_->installEventFilter(this);
    // Escape reaches the page wherever the focus is while it shows an element in full screen.
    qApp->installEventFilter(this);

    // This ends in refresh(), so the spinner and the disabled buttons are in place before init()
    // runs.
    retranslate();
    // The timer is bound to this object, so init() is dropped if the screen is destroyed before
    // the event loop gets to it.
    QTimer::singleShot(0, this, [this] { init(); });
}

BrowserScreen::~BrowserScreen()
{
    qApp->removeEventFilter(this);
    // The window manager may be gone already when the window is destroyed at the end of the program.
    if (fullScreen_)
        if (WindowManager* windows = ServiceSlot<WindowManager>::find())
            async::fireAndForget(windows->setFullScreen(false), QStringLiteral("[Browser]"));
    // Members go in reverse order, so error_ would be destroyed before view_. Dropping the view
    // here means that a signal sent while it closes still finds the fields and child widgets
    // alive.
    view_.reset();
}

// Failures end up in error_ and on the error page; nothing is thrown out of the timer callback.
void BrowserScreen::init()
{
    try {
        WebViewFactory& factory = WebViewFactory::instance();
        if (factory.runtimeVersion().isEmpty()) {
            error_ = l10n::tr(u"未检测到 WebView2 运行时，请安装 Microsoft Edge WebView2 Runtime。");
            refresh();
            return;
        }
        view_ = factory.create(viewHolder_);
        if (!view_)
            throw std::runtime_error("no web view");
        viewHolder_->layout()->addWidget(view_->widget());
        // The signals are connected before the first load, so that its address and loading changes
        // are not missed.
        connect(view_.get(), &WebView::urlChanged, this, [this](const QUrl& url) { onUrl(url); });
        connect(view_.get(), &WebView::titleChanged, this, [this] { refresh(); });
        connect(view_.get(), &WebView::loadingChanged, this, [this](bool on) {
            loading_ = on;
            refresh();
        });
        connect(view_.get(), &WebView::historyChanged, this, [this](bool back, bool forward) {
            canBack_ = back;
            canForward_ = forward;
            refresh();
        });
        connect(view_.get(), &WebView::fullScreenChanged, this, [this](bool on) { onFullScreen(on); });
        view_->setBackgroundColor(0xFFFFFFFF);
        ready_ = true;
        refresh();
        // The initial address skips normalize(), so the caller has to pass a complete one with its
        // scheme. Only a blank start puts the focus in the field, ready for typing.
        if (initialUrl_ && !initialUrl_->isEmpty()) {
            address_->setText(*initialUrl_);
            view_->load(QUrl(*initialUrl_));
        } else {
            view_->load(QUrl(QStringLiteral("about:blank")));
            address_->setFocus();
        }
    } catch (...) {
        error_
            = l10n::trf(u"浏览器初始化失败：{e}", {{QStringLiteral("e"), detailedErrorText(std::current_exception())}});
        // view_ may already be set when a later step throws, which is why the actions test ready_
        // as well as the pointer.
        ready_ = false;
        refresh();
    }
}

// Without an argument the text comes from the field. The normalized address is written back, so a
// search shows its full URL.
void BrowserScreen::go(std::optional<QString> text)
{
    if (!ready_ || !view_)
        return;
    const QString address = normalize(text ? *text : address_->text());
    address_->setText(isBlank(address) ? QString() : address);
    // onUrl() leaves a focused field alone, so the focus must go before the load for redirects to
    // show up.
    address_->clearFocus();
    view_->load(QUrl(address));
    refresh();
}

void BrowserScreen::onUrl(const QUrl& url)
{
    // While the user types, the field is theirs.
    if (!address_->hasFocus()) {
        const QString address = url.toString();
        address_->setText(isBlank(address) ? QString() : address);
    }
    refresh();
}

// The toolbar hides at once; the window's own change is started without waiting for it.
void BrowserScreen::onFullScreen(bool on)
{
    fullScreen_ = on;
    refresh();
    async::fireAndForget(WindowManager::instance().setFullScreen(on), QStringLiteral("[Browser]"));
}

QString BrowserScreen::addressText() const
{
    return address_->text();
}
bool BrowserScreen::toolbarShown() const
{
    return !toolbar_->isHidden();
}

// This only asks the page to leave. fullScreen_ stays set until the view reports the change
// through onFullScreen(), and the script does nothing if the page has already left.
bool BrowserScreen::handleKey(QKeyEvent* event)
{
    if (!fullScreen_ || !view_ || event->type() != QEvent::KeyPress || event->key() != Qt::Key_Escape)
        return false;
    view_->runScript(QStringLiteral("document.fullscreenElement && document.exitFullscreen()"));
    return true;
}

// Being installed on the application, this sees key presses for other widgets too; returning true
// keeps a taken Escape from reaching them.
bool BrowserScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    // A mouse press that brings the focus places the cursor after FocusIn and would undo a
    // selection made now, so selecting waits for the event loop.
    if (watched == address_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, address_, [this] { address_->selectAll(); });
    return QWidget::eventFilter(watched, event);
}

// Works from the flags alone and tolerates a null view_, so it can be called at any stage,
// including before init().
void BrowserScreen::refresh()
{
    toolbar_->setVisible(!fullScreen_);
    progress_->setVisible(!fullScreen_);
    if (loading_)
        progress_->setIndeterminate();
    else
        progress_->setIdle();
    back_->setEnabled(ready_ && canBack_);
    forward_->setEnabled(ready_ && canForward_);
    reload_->setEnabled(ready_);
    go_->setEnabled(ready_);
    reload_->setIcon(loading_ ? AppIcon::stop : AppIcon::refresh);
    reload_->setToolTipText(loading_ ? l10n::tr(u"停止") : l10n::tr(u"刷新"));
    // The lock always leads the field; it lights up for a page that came over https.
    const bool secure = view_ && view_->url().scheme() == u"https";
    addressIcon_->setIcon(AppIcons::icon(AppIcon::lock, secure ? Theme::gold : Theme::muted));
    // Its button reads what the lock tells.
    addressIcon_->setText(secure ? l10n::tr(u"加密连接") : l10n::tr(u"未加密连接"));
    // An error outranks ready_. With no error, the spinner stays until init() has finished.
    if (!error_.isEmpty()) {
        errorLabel_->setText(error_);
        content_->setCurrentIndex(1);
    } else {
        content_->setCurrentIndex(ready_ ? 2 : 0);
    }
}

// The reload and lock texts depend on state, so they are left to the refresh() at the end.
void BrowserScreen::retranslate()
{
    close_->setToolTipText(l10n::tr(u"关闭浏览器"));
    back_->setToolTipText(l10n::tr(u"后退"));
    forward_->setToolTipText(l10n::tr(u"前进"));
    go_->setToolTipText(l10n::tr(u"前往"));
    address_->setPlaceholderText(l10n::tr(u"输入网址或搜索内容"));
    kit::setAccessibleName(address_, address_->placeholderText());
    refresh();
}

void BrowserScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
