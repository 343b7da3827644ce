"""What the desktop walk's small D-Bus services share: a connection to a given bus, and a main
loop that ends when that bus goes."""

from gi.repository import Gio, GLib


def connect(address):
    """The connection to the bus at `address`, and a main loop that ends when the bus goes."""
    loop = GLib.MainLoop()
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    bus.set_exit_on_close(False)
    bus.connect("closed", lambda *_: loop.quit())
    return bus, loop
