#pragma once
// A D-Bus message bus of the test's own (dbus-daemon with the session configuration on a socket in
// the test's temporary folder), and a small service of the test's own on such a bus: objects from
// introspection XML whose method calls a handler answers, on a thread and main context of the
// service's own, each call recorded as "<method> <arguments as GVariant text>".
#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost::testing {

class PrivateBus {
 public:
  PrivateBus(TempEnv& env, const std::string& name) : socket_(env.path(name + ".bus")) {
    daemon_ = ChildProcess(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket_},
        env.path(name + ".bus.log"));
    log_ = env.path(name + ".bus.log");
    up_ = daemon_.started() &&
          eventually([this] { return !daemon_.running() || std::filesystem::exists(socket_); }, 10) &&
          std::filesystem::exists(socket_);
  }
  bool up() const { return up_; }
  std::string failure() const {
    if (!daemon_.started()) return "cannot start dbus-daemon (package dbus)";
    return "dbus-daemon made no socket " + socket_ + "; its log: " + readFile(log_);
  }
  std::string address() const { return "unix:path=" + socket_; }

 private:
  std::string socket_;
  std::string log_;
  ChildProcess daemon_;
  bool up_ = false;
};

class BusService {
 public:
  struct Object {
    std::string path;
    std::string xml;  // "<node><interface ...>...</interface></node>"
  };
  // Completes the invocation (with a value, an error or descriptors); takes its reference.
  using Handler = std::function<void(const std::string& path, const std::string& method, GVariant* arguments,
                                     GDBusMethodInvocation* invocation)>;

  BusService(const std::string& address, const std::string& name, std::vector<Object> objects,
             Handler handler)
      : handler_(std::move(handler)) {
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    thread_ = std::thread([this, address, name, objects = std::move(objects), &started] {
      run(address, name, objects, started);
    });
    failure_ = result.get();
  }
  ~BusService() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  bool up() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  static void methodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                         GVariant* arguments, GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<BusService*>(self);
    gchar* text = g_variant_print(arguments, FALSE);
    {
      std::lock_guard<std::mutex> lock(service->mutex_);
      service->calls_.push_back(std::string(method) + " " + text);
    }
    g_free(text);
    service->handler_(path, method, arguments, invocation);
  }

  void run(const std::string& address, const std::string& name, const std::vector<Object>& objects,
           std::promise<std::string>& started) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    std::string failure;
    static const GDBusInterfaceVTable vtable{methodCall, nullptr, nullptr, {}};
    std::vector<guint> registrations;
    if (connection) {
      for (const Object& object : objects) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(object.xml.c_str(), &error);
        if (!node) break;
        for (GDBusInterfaceInfo** i = node->interfaces; i && *i; ++i) {
          guint id = g_dbus_connection_register_object(connection, object.path.c_str(), *i, &vtable, this,
                                                       nullptr, &error);
          if (!id) break;
          registrations.push_back(id);
        }
        g_dbus_node_info_unref(node);
        if (error) break;
      }
      if (!error) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) g_variant_unref(reply);
      }
    }
    if (error) {
      failure = "the service " + name + " cannot be put on the bus: " + error->message;
      g_error_free(error);
    } else if (!connection) {
      failure = "no connection to " + address;
    }
    if (failure.empty()) loop_ = g_main_loop_new(context, FALSE);
    started.set_value(failure);
    if (loop_) g_main_loop_run(loop_);
    if (connection) {
      for (guint id : registrations) g_dbus_connection_unregister_object(connection, id);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (loop_) g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  Handler handler_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::string failure_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace linuxhost::testing
