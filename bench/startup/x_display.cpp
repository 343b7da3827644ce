/*
 * Plays the desktop's part towards one X server over a single xcb connection, which the
 * constructor opens and the destructor closes. A failed connect leaves connection_ and screen_
 * null, and the public methods then return false or 0 without sending anything. Questions to the
 * server block until their reply arrives, while focus changes and sent events are only queued and
 * need a flush. Focusing and closing both start from the same search for a process's window.
 */
#include "x_display.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// xcb hands out replies allocated with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;
} // namespace

XDisplay::XDisplay(const QByteArray& display)
{
    xcb_connection_t* c = xcb_connect(display.constData(), &screenNumber_);
    // xcb_connect returns a non-null object even on failure, so the error has to be asked for, and
    // that object still needs disconnecting.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen named in the display string: ":5.1" sets screenNumber_ to 1, so the
    // iterator advances once. screen_ points into the connection's own setup data and dies with
    // it.
    for (int i = 0; i < screenNumber_ && it.rem; ++i)
        xcb_screen_next(&it);
    screen_ = it.data;
}

XDisplay::~XDisplay()
{
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_atom_t XDisplay::atom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool XDisplay::holdTraySelection()
{
    if (!connection_ || !screen_)
        return false;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber_);
    const xcb_atom_t selection = atom(name.constData());
    trayOwner_ = xcb_generate_id(connection_);
    // A 1x1 window that is never mapped; it exists to own the selection.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, trayOwner_, screen_->root, -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_set_selection_owner(connection_, trayOwner_, selection, XCB_CURRENT_TIME);
    // Clients that start before the selection exists wait for this announcement.
    xcb_client_message_event_t manager {};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen_->root;
    manager.type = atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = trayOwner_;
    xcb_send_event(
        connection_, 0, screen_->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    xcb_flush(connection_);
    // Setting an owner gives no reply, so success is known only by asking who holds the selection
    // now.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr));
    return owner && owner->owner == trayOwner_;
}

xcb_window_t XDisplay::shownWindowOf(qint64 pid)
{
    if (!connection_ || !screen_)
        return 0;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Children come bottom to top in stacking order, so the lowest match wins.
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
            continue;
        Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // The length is in bytes: 4 is one 32-bit value, and a window without the property gives
        // 0.
        if (property && xcb_get_property_value_length(property.get()) == 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) == uint32_t(pid))
            return children[i];
    }
    return 0;
}

bool XDisplay::focusWindowOf(qint64 pid)
{
    const xcb_window_t window = shownWindowOf(pid);
    if (!window)
        return false;
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    return true;
}

bool XDisplay::closeWindowOf(qint64 pid)
{
    const xcb_window_t window = shownWindowOf(pid);
    if (!window)
        return false;
    xcb_client_message_event_t close {};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = atom("WM_PROTOCOLS");
    close.data.data32[0] = atom("WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers to the client that created the window. True
    // therefore means the request was sent, not that the window has closed.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(connection_);
    return true;
}
