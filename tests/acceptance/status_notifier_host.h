#pragma once
// A StatusNotifierItem host's side of the session bus, as a panel (Plasma's, waybar, swaybar)
// has it: the watcher the program's icon registers with, and the host's calls on that icon.
#include <gio/gio.h>

#include <string>

#include "tests/linux/private_bus.h"

namespace linuxhost::testing {

// A StatusNotifierItem host's watcher on the session bus at `address`, as a Plasma or waybar
// panel has: the program's icon registers with it instead of docking in the XEmbed tray.
inline BusService notifierWatcher(const std::string& address) {
  const std::string xml =
      R"(<node><interface name="org.kde.StatusNotifierWatcher">
           <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
           <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
           <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
           <property name="ProtocolVersion" type="i" access="read"/>
           <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
         </interface></node>)";
  return BusService(
      address, "org.kde.StatusNotifierWatcher", {{"/StatusNotifierWatcher", xml}},
      [](const std::string&, const std::string&, GVariant*, GDBusMethodInvocation* invocation) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [](const std::string&, const std::string& property) -> GVariant* {
        if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (property == "ProtocolVersion") return g_variant_new_int32(0);
        if (property == "RegisteredStatusNotifierItems") return g_variant_new_strv(nullptr, 0);
        return nullptr;
      });
}

// The service the program's icon registered with the watcher ("" before it did).
inline std::string registeredItem(BusService& watcher) {
  for (const std::string& call : watcher.calls())
    if (call.rfind("RegisterStatusNotifierItem ('", 0) == 0) {
      const size_t begin = call.find('\'') + 1;
      return call.substr(begin, call.find('\'', begin) - begin);
    }
  return "";
}

// The host's call of `method` (x, y) on the program's item over the bus at `address`; "" once
// answered, else the error.
inline std::string callItem(const std::string& address, const std::string& item, const char* method, int x,
                            int y) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GVariant* reply =
      bus ? g_dbus_connection_call_sync(bus, item.c_str(), "/StatusNotifierItem",
                                        "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", x, y),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error)
          : nullptr;
  std::string problem = error ? error->message : "";
  if (error) g_error_free(error);
  if (reply) g_variant_unref(reply);
  if (bus) g_object_unref(bus);
  return problem;
}

}  // namespace linuxhost::testing
