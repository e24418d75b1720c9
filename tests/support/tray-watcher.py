#!/usr/bin/env python3
"""A minimal org.kde.StatusNotifierWatcher and host for the sway tests: logs the items that register."""
import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

IFACE = "org.kde.StatusNotifierWatcher"

class Watcher(dbus.service.Object):
    def __init__(self, bus):
        self.bus = bus
        self.items = []
        super().__init__(bus, "/StatusNotifierWatcher")
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    def owner_changed(self, name, old, new):
        if new == "":
            gone = [i for i in self.items if i.split("/")[0] in (name, old)]
            for i in gone:
                self.items.remove(i); print("unregistered", i, flush=True)
                self.StatusNotifierItemUnregistered(i)

    @dbus.service.method(IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Qt passes its bus name; others pass an object path.
        item = (sender + service) if service.startswith("/") else service
        if "/" not in item: item += "/StatusNotifierItem"
        self.items.append(item)
        print("registered", item, "sender", sender, flush=True)
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(IFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        print("host", service, flush=True)

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemRegistered(self, s): pass
    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemUnregistered(self, s): pass
    @dbus.service.signal(IFACE, signature="")
    def StatusNotifierHostRegistered(self): pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        return self.GetAll(iface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}

XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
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
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""

def _introspect(self):
    return XML
Watcher.Introspect = dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")(_introspect)

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
w = Watcher(bus)
name = dbus.service.BusName(IFACE, bus)
host = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % __import__("os").getpid(), bus)
print("watcher ready", flush=True)
GLib.MainLoop().run()
