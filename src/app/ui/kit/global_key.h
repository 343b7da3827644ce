#pragma once

#include <QPointer>

class Navigator;
class SnackBarHost;

// A process-wide name for one widget of the running app, so that code outside its widget tree
// (a sign-out handler, a tray action) can reach it. It names no widget until the root view binds
// one, and none again once that widget is gone.
template <class T>
class GlobalKey final {
public:
    GlobalKey() = default;
    Q_DISABLE_COPY_MOVE(GlobalKey)

    T* currentState() const { return state_.data(); }

    // The root view's call: from now on the key names `state` (null: nothing).
    void bind(T* state) { state_ = state; }

private:
    QPointer<T> state_;
};

// The app's navigator and its snack-bar host, bound by VelorApp (ui/root/velor_app.h). Made on
// first use.
GlobalKey<Navigator>& velorNavigatorKey();
GlobalKey<SnackBarHost>& velorScaffoldMessengerKey();
