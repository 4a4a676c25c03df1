#pragma once
// GIO (D-Bus, desktop entries, launching), opened when first used rather than linked: the
// program's start then maps neither it nor the libraries behind it (GObject, libmount, SELinux,
// libffi). GLib itself, which Qt loads anyway, stays linked.
//
// Promises (any thread):
//  - gio() is loaded once, by the first caller; `ready` false when GIO or one of its functions is
//    missing, and then every function pointer may be null: callers answer as without the service.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace linuxhost {

// clang-format off
#define QUORVEL_GIO_FUNCTIONS(X) \
  X(object_ref) X(object_unref) X(cancellable_new) X(cancellable_cancel) \
  X(dbus_connection_new_for_address) X(dbus_connection_new_for_address_finish) \
  X(dbus_connection_close_sync) X(dbus_connection_is_closed) X(dbus_connection_call_sync) \
  X(dbus_connection_call_with_unix_fd_list_sync) X(unix_fd_list_get) X(app_info_launch) \
  X(app_info_launch_default_for_uri) X(app_info_get_name) X(app_info_get_executable) \
  X(desktop_app_info_get_is_hidden) X(desktop_app_info_get_startup_wm_class) \
  X(desktop_app_info_get_string) X(desktop_app_info_new_from_keyfile)
// clang-format on

struct Gio {
#define QUORVEL_GIO_POINTER(name) decltype(&::g_##name) name = nullptr;
  QUORVEL_GIO_FUNCTIONS(QUORVEL_GIO_POINTER)
#undef QUORVEL_GIO_POINTER
  bool ready = false;
};

const Gio& gio();

}  // namespace linuxhost
