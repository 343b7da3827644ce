"""Points a session bus at an existing accessibility bus.

scripts/launch gives the program a session bus of its own, on which no accessibility bus is
announced; this answers org.a11y.Bus there with the test desktop's accessibility bus, so that the
program and the test meet on one bus. It ends when that session bus goes.

    a11y_bus_pointer.py <session bus address> <accessibility bus address>
"""

import sys

from gi.repository import Gio, GLib

import bus_service

INTERFACES = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>
"""


def main():
    session, a11y = sys.argv[1], sys.argv[2]
    bus, loop = bus_service.connect(session)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)

    def call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (a11y,)))

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("b", True)

    bus.register_object("/org/a11y/bus", info.lookup_interface("org.a11y.Bus"), call, None, None)
    bus.register_object("/org/a11y/bus", info.lookup_interface("org.a11y.Status"), None, get_property, None)
    Gio.bus_own_name_on_connection(bus, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE, None, lambda *_: loop.quit())
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
