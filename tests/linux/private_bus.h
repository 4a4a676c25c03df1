/*
 * Gives a test a real message bus on a unix socket, a GDBus service that answers calls on it, and
 * a relay that holds back a bus's first answers. A test starts the bus first and hands its address
 * to the service; the relay takes plain socket paths instead. None of them throws when its setup
 * fails: up() tells, so it must be asked before use. The constructors of the bus and the service
 * wait until setup has succeeded or failed, and the destructors of the service and the relay stop
 * and join their threads.
 */
#pragma once
// A D-Bus message bus of the test's own (dbus-daemon with the session configuration on a socket in
// the test's temporary folder), and a small service of the test's own on such a bus: objects from
// introspection XML whose method calls a handler answers, on a thread and main context of the
// service's own, each call recorded as "<method> <arguments as GVariant text>"; and a slow bus in
// front of such a bus.
#include <gio/gio.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// up() keeps the answer found at construction; it does not notice a daemon that ends later.
class PrivateBus {
 public:
  PrivateBus(TempEnv& env, const std::string& name) : socket_(env.path(name + ".bus")) {
    // With --nofork the daemon stays the process started here, so running() speaks of the daemon
    // itself and not of a parent that has already left.
    daemon_ = ChildProcess(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket_},
        env.path(name + ".bus.log"));
    log_ = env.path(name + ".bus.log");
    // The wait ends at the socket or at the daemon's exit, whichever comes first, so a daemon that
    // fails at once does not cost the full 10 seconds. The last check then tells the two apart.
    up_ = daemon_.started() &&
          eventually([this] { return !daemon_.running() || std::filesystem::exists(socket_); }, 10) &&
          std::filesystem::exists(socket_);
  }
  bool up() const { return up_; }
  // Meant for when up() is false. The log is read at the time of the call.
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

// The thread connects, registers the objects, takes the name, reports through a promise and then
// runs the main loop until the destructor quits it. Handler and getter therefore run on that
// thread, not on the test's.
class BusService {
 public:
  struct Object {
    std::string path;
    std::string xml;  // "<node><interface ...>...</interface></node>"
  };
  // Completes the invocation (with a value, an error or descriptors); takes its reference.
  using Handler = std::function<void(const std::string& path, const std::string& method, GVariant* arguments,
                                     GDBusMethodInvocation* invocation)>;

  // A property's value (a floating reference), or null for none.
  using Getter = std::function<GVariant*(const std::string& path, const std::string& property)>;

  BusService(const std::string& address, const std::string& name, std::vector<Object> objects,
             Handler handler, Getter getter = nullptr)
      : handler_(std::move(handler)), getter_(std::move(getter)) {
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    thread_ = std::thread([this, address, name, objects = std::move(objects), &started] {
      run(address, name, objects, started);
    });
    // Waits for the thread's report: an empty string means that the service is on the bus. run()
    // must set the promise on each of its paths, or this would wait forever.
    failure_ = result.get();
  }
  ~BusService() {
    // The loop is null when the start failed; the thread then ends by itself and needs only the
    // join.
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  bool up() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // Returns a copy, so the test can look through it while the service's thread appends further
  // calls.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  // The call is recorded before the handler answers, so a caller that has its reply also finds the
  // call in calls(). A method Add with the arguments 'x' and 4 is recorded as "Add ('x', 4)",
  // without type annotations.
  static void methodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                         GVariant* arguments, GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<BusService*>(self);
    gchar* text = g_variant_print(arguments, FALSE);
    {
      // The lock is released before the handler runs, so a slow handler does not hold up calls(),
      // and one that calls it does not deadlock.
      std::lock_guard<std::mutex> lock(service->mutex_);
      service->calls_.push_back(std::string(method) + " " + text);
    }
    g_free(text);
    service->handler_(path, method, arguments, invocation);
  }

  // GDBus expects either a value or null with the error set. A service without a getter and a
  // getter that returns null give the same error.
  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                               const gchar* property, GError** error, gpointer self) {
    auto* service = static_cast<BusService*>(self);
    GVariant* value = service->getter_ ? service->getter_(path, property) : nullptr;
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
  }

  void run(const std::string& address, const std::string& name, const std::vector<Object>& objects,
           std::promise<std::string>& started) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers an object's calls to the context that is the thread's default at
    // registration. Without this push they would go to the global context, which this thread does
    // not run.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    // An address given directly leads to a bare connection; the message bus flag makes GDBus say
    // Hello to the daemon and get a unique name, which RequestName needs.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    std::string failure;
    static const GDBusInterfaceVTable vtable{methodCall, getProperty, nullptr, {}};
    std::vector<guint> registrations;
    if (connection) {
      for (const Object& object : objects) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(object.xml.c_str(), &error);
        // A set error serves as the flag from here on: it ends both loops, skips the request for
        // the name and becomes the failure text.
        if (!node) break;
        for (GDBusInterfaceInfo** i = node->interfaces; i && *i; ++i) {
          guint id = g_dbus_connection_register_object(connection, object.path.c_str(), *i, &vtable, this,
                                                       nullptr, &error);
          if (!id) break;
          registrations.push_back(id);
        }
        // Each registration holds its own reference to its interface, so the parsed node can go.
        g_dbus_node_info_unref(node);
        if (error) break;
      }
      if (!error) {
        // The name is requested after the objects are registered, so a client that waits for the
        // name finds them there.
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
    // The loop is set before the promise, so it is visible to the destructor once the constructor
    // has returned.
    if (failure.empty()) loop_ = g_main_loop_new(context, FALSE);
    started.set_value(failure);
    if (loop_) g_main_loop_run(loop_);
    // This also runs after a failed start, when only some of the objects may be registered.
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
  Getter getter_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::string failure_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A unix socket bound at `path` that listens and takes connections.
inline int listeningSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path holds 108 bytes on Linux with the terminating null, so a path may have at most 107
  // characters.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // bind fails when something already exists at the path, so each socket needs a fresh one. Any
  // failure gives -1.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A busy login's bus: a bus at `path` that takes one connection and passes everything to and
// from `bus` (a unix socket path), but answers its first bytes only after `slowness`.
class SlowBus {
 public:
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns; its connection waits in the queue until it is accepted.
  SlowBus(const std::string& path, std::string bus, std::chrono::milliseconds slowness)
      : listening_(listeningSocket(path)), bus_(std::move(bus)), slowness_(slowness) {
    if (listening_ >= 0) thread_ = std::thread([this] { run(); });
  }
  ~SlowBus() {
    // The flag comes before the join, since the thread ends only when it sees it or loses a
    // connection. The listening socket is closed last because the thread polls it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listening_ >= 0) close(listening_);
  }
  bool up() const { return listening_ >= 0; }

 private:
  void run() {
    int client = -1;
    while (!stop_ && client < 0) {
      pollfd p{listening_, POLLIN, 0};
      // The short timeout lets the loop notice stop_ when no client ever comes, which a blocking
      // accept would not.
      if (poll(&p, 1, 20) > 0) client = accept(listening_, nullptr, nullptr);
    }
    if (client < 0) return;
    int bus = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bus_.c_str());
    // Without the real bus the relay loop is skipped, and the client sees its connection closed.
    if (connect(bus, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) stop_ = true;
    // The delay is counted once, from here. With 500 ms the client's bytes still pass at once, the
    // bus's first bytes wait until 500 ms are over, and later ones are not held.
    const auto answerFrom = std::chrono::steady_clock::now() + slowness_;
    char buffer[4096];
    while (!stop_) {
      const bool answering = std::chrono::steady_clock::now() >= answerFrom;
      // With no events asked for, the bus's answers wait in the socket's buffer; poll still
      // reports a hang-up.
      pollfd p[2] = {{client, POLLIN, 0}, {bus, static_cast<short>(answering ? POLLIN : 0), 0}};
      if (poll(p, 2, 10) <= 0) continue;
      if (p[0].revents) {
        ssize_t n = ::read(client, buffer, sizeof buffer);
        // End of input, an error or a short write ends the relay, as going on after a short write
        // would leave a gap in the stream.
        if (n <= 0 || ::write(bus, buffer, static_cast<size_t>(n)) != n) break;
      }
      if (p[1].revents) {
        ssize_t n = ::read(bus, buffer, sizeof buffer);
        if (n <= 0 || ::write(client, buffer, static_cast<size_t>(n)) != n) break;
      }
    }
    close(bus);
    close(client);
  }

  int listening_;
  std::string bus_;
  std::chrono::milliseconds slowness_;
  // Set by the destructor and, when the bus cannot be reached, by the relay's own thread.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace linuxhost::testing
