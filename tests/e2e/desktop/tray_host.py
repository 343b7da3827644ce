"""A notification area on a session bus, as a desktop's panel gives one: a StatusNotifierWatcher
with its host registered. Qt then shows the program's tray icon as a StatusNotifierItem on that
bus and registers it here; each item's bus name and object path go to <file>, one item a line.
The bus starts it (D-Bus activation) and it ends when that bus goes.

    tray_host.py <file> <log>
"""

import os

import sys

from gi.repository import Gio, GLib

import bus_service

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"


def main():
    out = sys.argv[1]
    # The bus's own output is nobody's; this one's goes to the log.
    log = os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(log, 1)
    os.dup2(log, 2)
    session = os.environ.get("DBUS_STARTER_ADDRESS") or os.environ["DBUS_SESSION_BUS_ADDRESS"]
    bus, loop = bus_service.connect(session)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).lookup_interface(WATCHER)
    items = []

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = parameters.unpack()
            # A bus name (the item at the usual path), or a path on the caller's connection.
            item = "%s %s" % (sender, service) if service.startswith("/") else "%s /StatusNotifierItem" % service
            items.append(item)
            with open(out, "a") as f:
                f.write(item + "\n")
            connection.emit_signal(None, PATH, WATCHER, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def get_property(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    bus.register_object(PATH, info, call, get_property, None)
    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, None, lambda *_: loop.quit())
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
