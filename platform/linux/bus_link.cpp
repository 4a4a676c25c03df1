/*
 * Keeps one D-Bus connection for a bus and makes blocking calls over it. A call first obtains the
 * connection, which is opened on first use and replaced once it has closed, then sends its message
 * with a time-out of its own. The mutex covers looking up and opening the connection but not the
 * call itself, so calls from several threads can overlap. Each user holds its own reference
 * meanwhile.
 */
#include "platform/linux/bus_link.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/gio_library.h"

namespace linuxhost {

namespace {

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Lives on connectWithin's stack and is filled in by connected, so that function may not return
// before done is set.
struct Pending {
  GDBusConnection* connection = nullptr;
  std::string error;
  bool done = false;
};

// Runs after success, failure and cancellation alike; setting done in each case is what ends the
// waiting loop.
void connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  pending->connection = gio().dbus_connection_new_for_address_finish(result, &error);
  if (error) {
    pending->error = error->message;
    g_error_free(error);
  }
  pending->done = true;
}

gboolean cancel(gpointer cancellable) {
  gio().cancellable_cancel(static_cast<GCancellable*>(cancellable));
  return G_SOURCE_REMOVE;
}

// The synchronous constructor has no time-out (its Hello waits 25 s): the asynchronous one runs on a
// context of this call's own, cancelled when the time is up.
GDBusConnection* connectWithin(const std::string& address, int timeoutMs, std::string* error) {
  if (!gio().ready) {
    if (error) *error = "GIO is missing";
    return nullptr;
  }
  GMainContext* context = g_main_context_new();
  // GIO delivers the result on the context that is the thread's default when the operation starts,
  // so this must come before the connect. The caller's own main loop is not run meanwhile.
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = gio().cancellable_new();
  Pending pending;
  gio().dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable, connected, &pending);
  // When the time is up, the timer only cancels; the loop still goes on until the cancelled
  // operation has reported back through connected.
  GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
  g_source_set_callback(timer, cancel, cancellable, nullptr);
  g_source_attach(timer, context);
  while (!pending.done) g_main_context_iteration(context, TRUE);
  // The timer holds a bare pointer to the cancellable, so it goes first.
  g_source_destroy(timer);
  g_source_unref(timer);
  gio().object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (!pending.connection && error) *error = address + ": " + pending.error;
  return pending.connection;
}

}  // namespace

BusLink::~BusLink() {
  if (connection_) {
    // Closes the connection for everyone: a caller that still holds a reference is left with a
    // closed one.
    gio().dbus_connection_close_sync(connection_, nullptr, nullptr);
    gio().object_unref(connection_);
  }
}

std::optional<std::string> BusLink::address() const {
  if (bus_ == Bus::Session) {
    // An address set in the environment wins; the default socket is offered only if something
    // exists at its path, which does not prove that a bus answers there.
    std::string address = environment("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && access((runtime + "/bus").c_str(), F_OK) == 0)
      return "unix:path=" + runtime + "/bus";
    return std::nullopt;
  }
  std::string address = environment("DBUS_SYSTEM_BUS_ADDRESS");
  return address.empty() ? std::string("unix:path=/run/dbus/system_bus_socket") : address;
}

GDBusConnection* BusLink::connection(std::string* error, int timeoutMs) {
  // Held while connecting too, so threads that arrive together share one attempt's connection, and
  // a later one may wait for the whole of an earlier attempt.
  std::lock_guard<std::mutex> lock(mutex_);
  if (connection_ && gio().dbus_connection_is_closed(connection_)) {
    gio().object_unref(connection_);
    connection_ = nullptr;
  }
  if (!connection_) {
    std::optional<std::string> where = address();
    if (!where) {
      if (error) *error = bus_ == Bus::Session ? "no session bus" : "no system bus";
      return nullptr;
    }
    connection_ = connectWithin(*where, timeoutMs, error);
    if (!connection_) return nullptr;
  }
  // The added reference is the caller's to release. It is taken under the lock, so another thread
  // that replaces a closed connection cannot free this one.
  return static_cast<GDBusConnection*>(gio().object_ref(connection_));
}

std::optional<VariantRef> BusLink::call(const char* destination, const char* path, const char* interface,
                                        const char* method, GVariant* parameters, const char* replyType,
                                        std::string* error, GUnixFDList** fds, int timeoutMs,
                                        int connectTimeoutMs) {
  GDBusConnection* bus = nullptr;
  // Zero or less for either wait means nothing is sent. GDBus would read a time-out of -1 as its
  // own default, not as time run out.
  if (timeoutMs > 0 && connectTimeoutMs > 0)
    bus = connection(error, connectTimeoutMs);
  else if (error)
    *error = "out of time";
  if (!bus) {
    // The call would have taken over floating parameters, so they are freed here when it is not
    // made. Sinking first makes this right for both kinds: a reference the caller owns is left as
    // it was.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return std::nullopt;
  }
  GError* failure = nullptr;
  // With a type given, a reply of another type comes back as an error; null accepts whatever
  // arrives.
  const GVariantType* type = replyType ? G_VARIANT_TYPE(replyType) : nullptr;
  GVariant* reply =
      fds ? gio().dbus_connection_call_with_unix_fd_list_sync(bus, destination, path, interface, method,
                                                              parameters, type, G_DBUS_CALL_FLAGS_NONE,
                                                              timeoutMs, nullptr, fds, nullptr, &failure)
          : gio().dbus_connection_call_sync(bus, destination, path, interface, method, parameters, type,
                                            G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &failure);
  gio().object_unref(bus);
  if (!reply) {
    if (error) *error = failure ? failure->message : "no reply";
    if (failure) g_error_free(failure);
    return std::nullopt;
  }
  return VariantRef(reply);
}

}  // namespace linuxhost
