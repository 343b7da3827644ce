#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// What the bench does on its Xvfb that a desktop would: it holds the system-tray selection, so
// that the programs find a notification area (and hide to it when closed), and it closes a
// program's window the input focus when it shows, and closes it the way a window manager's close
// button does.
class XDisplay final {
public:
    explicit XDisplay(const QByteArray& display);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // Owns _NET_SYSTEM_TRAY_S<screen> until this object goes; icons asking to dock are not embedded.
    bool holdTraySelection();
    // The shown top-level window of the process, or none (0).
    xcb_window_t shownWindowOf(qint64 pid);
    // Gives the process's shown window the input focus, as a window manager does with a new
    // window; false when it has none.
    bool focusWindowOf(qint64 pid);
    // Sends WM_DELETE_WINDOW to the process's shown window; false when it has none.
    bool closeWindowOf(qint64 pid);

private:
    xcb_atom_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t trayOwner_ = 0;
};
