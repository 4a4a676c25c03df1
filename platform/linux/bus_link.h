#pragma once
// One private connection to a D-Bus message bus (the session's or the system's), made on first use
// and made again after it closed. Private, so a bus that goes away never ends the process (GLib's
// shared connections exit on close) and no main context of Qt's is touched: the connection is made
// on a context of its own and the calls are synchronous.
//
// Promises:
//  - Every call ends within its time-out, and a connection's making, when one is needed first,
//    within its own.
//  - The session bus is $DBUS_SESSION_BUS_ADDRESS, else "$XDG_RUNTIME_DIR/bus" when that socket
//    exists; nothing is ever auto-launched. The system bus is $DBUS_SYSTEM_BUS_ADDRESS, else the
//    standard socket.
//  - Safe from any thread; a connection stays open while the object lives, so what a service ties
//    to our connection (an inhibition) lasts until released.
#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string>

namespace linuxhost {

// A GLib reference that is released with the owner.
template <typename T, void (*Unref)(T*)>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* p) : p_(p) {}
  ~GRef() { reset(); }
  GRef(GRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  GRef& operator=(GRef&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) Unref(p_);
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

inline void unrefVariant(GVariant* p) { g_variant_unref(p); }
using VariantRef = GRef<GVariant, unrefVariant>;

// How long any one bus call may take.
inline constexpr int kBusCallTimeoutMs = 250;
// How long a connection's making may take before its first call. Once per connection, and what a
// slow login's busy bus is slow at: a quarter second lost the first assertion to it.
inline constexpr int kBusConnectTimeoutMs = 1000;

// logind's manager on the system bus.
inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

class BusLink {
 public:
  enum class Bus { Session, System };
  explicit BusLink(Bus bus) : bus_(bus) {}
  ~BusLink();
  BusLink(const BusLink&) = delete;
  BusLink& operator=(const BusLink&) = delete;

  // The bus's address as it stands now; nullopt when there is none to try.
  std::optional<std::string> address() const;

  // Calls a method; its reply (of `replyType` when given), or nullopt with `error` set. `fds`, when
  // given, receives the file descriptors that came with the reply (the caller owns the list). A
  // missing connection is made within `connectTimeoutMs`, then the call ends within `timeoutMs`
  // (none is made when either is not above 0).
  std::optional<VariantRef> call(const char* destination, const char* path, const char* interface,
                                 const char* method, GVariant* parameters, const char* replyType,
                                 std::string* error = nullptr, GUnixFDList** fds = nullptr,
                                 int timeoutMs = kBusCallTimeoutMs,
                                 int connectTimeoutMs = kBusConnectTimeoutMs);

 private:
  // A new reference to the open connection, made when missing or closed; nullptr and `error` set
  // when the bus cannot be reached.
  GDBusConnection* connection(std::string* error, int timeoutMs);

  Bus bus_;
  std::mutex mutex_;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace linuxhost
