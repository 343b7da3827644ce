/*
 * Stands in for a real window: the async calls log themselves and update plain members that the
 * getters read back. The coroutines wait for nothing, so the state has changed by the time a task
 * is awaited. The press and raise helpers work the other way, calling the registered listeners
 * directly and updating flags where the event changes them.
 */
#include "support/fake_window_manager.h"

#include "core/async.h"
#include "core/errors.h"

namespace tst {

QCoro::Task<> FakeWindowManager::ensureInitialized()
{
    record(QStringLiteral("ensureInitialized"));
    co_return;
}

void FakeWindowManager::addListener(WindowListener* listener)
{
    record(QStringLiteral("addListener"));
    // Duplicates are kept: a listener added twice hears each event twice, and one removeListener
    // drops both entries.
    listeners_ << listener;
}

void FakeWindowManager::removeListener(WindowListener* listener)
{
    listeners_.removeAll(listener);
}

QCoro::Task<> FakeWindowManager::setPreventClose(bool prevent)
{
    record(QStringLiteral("setPreventClose(%1)").arg(prevent ? QStringLiteral("true") : QStringLiteral("false")));
    // The call is already logged when this throws, and preventClose_ keeps its old value.
    if (failPreventClose_)
        throw PlainException(QStringLiteral("window manager refused"));
    preventClose_ = prevent;
    co_return;
}

QCoro::Task<> FakeWindowManager::waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> onReady)
{
    record(QStringLiteral("waitUntilReadyToShow"));
    options_ = options;
    // The options are stored first, so the callback can read them. It is started but not awaited,
    // so this task may finish before it does.
    if (onReady)
        async::fireAndForget(onReady(), QStringLiteral("[FakeWindowManager]"));
    co_return;
}

QCoro::Task<> FakeWindowManager::show()
{
    record(QStringLiteral("show"));
    visible_ = true;
    co_return;
}

QCoro::Task<> FakeWindowManager::hide()
{
    record(QStringLiteral("hide"));
    visible_ = false;
    co_return;
}

QCoro::Task<> FakeWindowManager::focus()
{
    record(QStringLiteral("focus"));
    minimized_ = false;
    co_return;
}

QCoro::Task<> FakeWindowManager::setIcon(QString path)
{
    record(QStringLiteral("setIcon(%1)").arg(path));
    if (failSetIcon_)
        throw PlainException(QStringLiteral("bad icon"));
    co_return;
}

QCoro::Task<> FakeWindowManager::setFullScreen(bool fullScreen)
{
    record(QStringLiteral("setFullScreen(%1)").arg(fullScreen ? QStringLiteral("true") : QStringLiteral("false")));
    fullScreen_ = fullScreen;
    co_return;
}

void FakeWindowManager::setContent(QWidget* content)
{
    record(QStringLiteral("setContent"));
    // Setting the same widget again must not delete it. A replaced one goes through deleteLater,
    // so code still running in it can return first.
    if (content_ && content_ != content)
        content_->deleteLater();
    content_ = content;
}

void FakeWindowManager::pressCloseButton()
{
    if (!preventClose_) {
        visible_ = false;
        return;
    }
    // Walks a copy, as a listener may add or remove listeners while being called. One removed in
    // mid-round is still called, so it must stay alive until the round ends.
    const auto current = listeners_;
    for (WindowListener* l : current)
        l->onWindowClose();
}

void FakeWindowManager::raiseFocus()
{
    for (WindowListener* l : QList<WindowListener*>(listeners_))
        l->onWindowFocus();
}

void FakeWindowManager::raiseBlur()
{
    for (WindowListener* l : QList<WindowListener*>(listeners_))
        l->onWindowBlur();
}

void FakeWindowManager::raiseMinimize()
{
    // Set before the calls, so that a listener asking isMinimized() sees the new state.
    minimized_ = true;
    for (WindowListener* l : QList<WindowListener*>(listeners_))
        l->onWindowMinimize();
}

void FakeWindowManager::raiseRestore()
{
    minimized_ = false;
    for (WindowListener* l : QList<WindowListener*>(listeners_))
        l->onWindowRestore();
}

} // namespace tst
