#include "platform/desktop/qt_window_manager.h"

#include "core/async.h"
#include "core/errors.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindowStateChangeEvent>

QtWindowManager::QtWindowManager(QWidget* window)
    : window_(window)
{
    window_->installEventFilter(this);
}

QtWindowManager::~QtWindowManager()
{
    if (window_)
        window_->removeEventFilter(this);
}

template <typename F>
void QtWindowManager::notify(F call)
{
    // A listener may remove itself (or another) while being told.
    const QList<WindowListener*> current = listeners_;
    for (WindowListener* l : current)
        if (listeners_.contains(l))
            call(l);
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (preventClose_) {
            event->ignore();
            notify([](WindowListener* l) { l->onWindowClose(); });
            return true;
        }
        break;
    case QEvent::ActivationChange:
        if (window_->isActiveWindow())
            notify([](WindowListener* l) { l->onWindowFocus(); });
        else
            notify([](WindowListener* l) { l->onWindowBlur(); });
        break;
    case QEvent::WindowStateChange: {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState().testFlag(Qt::WindowMinimized);
        const bool now = window_->windowState().testFlag(Qt::WindowMinimized);
        if (now && !was)
            notify([](WindowListener* l) { l->onWindowMinimize(); });
        else if (was && !now)
            notify([](WindowListener* l) { l->onWindowRestore(); });
        break;
    }
    default:
        break;
    }
    return false;
}

QCoro::Task<> QtWindowManager::ensureInitialized()
{
    co_return;
}

void QtWindowManager::addListener(WindowListener* listener)
{
    if (listener && !listeners_.contains(listener))
        listeners_ << listener;
}

void QtWindowManager::removeListener(WindowListener* listener)
{
    listeners_.removeAll(listener);
}

QCoro::Task<> QtWindowManager::setPreventClose(bool prevent)
{
    preventClose_ = prevent;
    co_return;
}

void QtWindowManager::applyOptions(const WindowOptions& options)
{
    if (!options.title.isNull())
        window_->setWindowTitle(options.title);
    window_->setMinimumSize(options.minimumSize.isValid() ? options.minimumSize : QSize(0, 0));
    window_->setMaximumSize(options.maximumSize.isValid() && !options.maximumSize.isEmpty()
            ? options.maximumSize
            : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    if (options.size.isValid())
        window_->resize(options.size);
    if (options.center) {
        QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    if (options.backgroundArgb && qAlpha(*options.backgroundArgb) == 255) {
        QPalette palette = window_->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(*options.backgroundArgb));
        window_->setPalette(palette);
    }
    if (options.skipTaskbar != window_->windowFlags().testFlag(Qt::Tool))
        window_->setWindowFlag(Qt::Tool, options.skipTaskbar);
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> onReady)
{
    if (window_)
        applyOptions(options);
    if (onReady)
        async::fireAndForget(onReady(), QStringLiteral("[WindowManager]"));
    co_return;
}

QCoro::Task<> QtWindowManager::show()
{
    if (!window_)
        co_return;
    if (window_->isMinimized())
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    co_return;
}

QCoro::Task<> QtWindowManager::hide()
{
    if (window_)
        window_->hide();
    co_return;
}

QCoro::Task<> QtWindowManager::focus()
{
    if (!window_)
        co_return;
    if (window_->isMinimized())
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
    co_return;
}

QCoro::Task<> QtWindowManager::setIcon(QString path)
{
    QImageReader reader(path);
    if (!reader.canRead())
        throw PlainException(
            QStringLiteral("cannot read the icon ") + path + QStringLiteral(": ") + reader.errorString());
    if (window_)
        window_->setWindowIcon(QIcon(path));
    co_return;
}

QCoro::Task<> QtWindowManager::setFullScreen(bool fullScreen)
{
    if (!window_ || fullScreen == window_->isFullScreen())
        co_return;
    if (fullScreen) {
        wasMaximized_ = window_->isMaximized();
        window_->showFullScreen();
    } else if (wasMaximized_) {
        window_->showMaximized();
    } else {
        window_->showNormal();
    }
    co_return;
}

bool QtWindowManager::isVisible() const
{
    return window_ && window_->isVisible();
}
bool QtWindowManager::isMinimized() const
{
    return window_ && window_->isMinimized();
}
bool QtWindowManager::isFullScreen() const
{
    return window_ && window_->isFullScreen();
}

void QtWindowManager::setContent(QWidget* content)
{
    if (!window_)
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(window_->layout());
    if (!layout) {
        layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (content_ && content_ != content) {
        layout->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        layout->addWidget(content);
        content->setFocus();
    }
}

// Compiled here rather than with the rest of the library's moc output, so that the host executable
// can link this file alone.
#include "moc_qt_window_manager.cpp"
