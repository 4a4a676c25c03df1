#pragma once
// The compositors that give their applications a session of their own (a runtime folder and a
// session bus), as the Wayland cases start them, and KWin among them; a session bus's client and
// the Wayland wire as the cases speak them.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/acceptance/sway_session.h"
#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/private_bus.h"

namespace linuxhost {

// A connection to a session bus, its signals dispatched while the test waits for one.
class BusClient {
 public:
  explicit BusClient(const std::string& address) : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_main_context_pop_thread_default(context_);
    if (error) g_error_free(error);
  }
  ~BusClient() {
    if (connection_) g_object_unref(connection_);
    g_main_context_unref(context_);
  }
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  bool connected() const { return connection_ != nullptr; }
  // The reply (to unref), or null with the error in `failure`; takes `arguments`.
  GVariant* call(const char* service, const std::string& path, const char* interface, const char* method,
                 GVariant* arguments, const char* replyType, std::string& failure,
                 GUnixFDList* fds = nullptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection_, service, path.c_str(), interface, method, arguments,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, fds, nullptr, nullptr,
        &error);
    if (error) {
      failure = std::string(method) + ": " + error->message;
      g_error_free(error);
    }
    return reply;
  }
  // The first argument (a uint) of the first `signal` that `path` sends within `seconds`.
  std::optional<uint32_t> awaitSignal(const std::string& path, const char* interface, const char* signal,
                                      const std::function<void()>& after, double seconds) {
    std::optional<uint32_t> value;
    g_main_context_push_thread_default(context_);
    const guint id = g_dbus_connection_signal_subscribe(
        connection_, nullptr, interface, signal, path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* arguments,
           gpointer out) {
          uint32_t first = 0;
          g_variant_get_child(arguments, 0, "u", &first);
          *static_cast<std::optional<uint32_t>*>(out) = first;
        },
        &value, nullptr);
    g_main_context_pop_thread_default(context_);
    after();
    testing::eventually(
        [&] {
          while (g_main_context_iteration(context_, FALSE)) {
          }
          return value.has_value();
        },
        seconds);
    g_dbus_connection_signal_unsubscribe(connection_, id);
    return value;
  }

 private:
  GMainContext* context_;
  GDBusConnection* connection_ = nullptr;
};

// A client of the Wayland socket at `path` speaking the wire protocol itself: enough to bind one
// global and send it requests, each followed by a round trip.
class WaylandWire {
 public:
  explicit WaylandWire(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~WaylandWire() {
    if (fd_ >= 0) close(fd_);
  }
  WaylandWire(const WaylandWire&) = delete;
  WaylandWire& operator=(const WaylandWire&) = delete;

  // Binds the global named `interface` at most at `version`; its object id, 0 when there is none.
  uint32_t bind(const std::string& interface, uint32_t version) {
    if (fd_ < 0) return 0;
    send(1, 1, words({kRegistry}));  // wl_display.get_registry
    uint32_t name = 0, offered = 0;
    const bool synced = roundTrip([&](uint32_t object, uint32_t opcode, const std::string& body) {
      if (object != kRegistry || opcode != 0 || body.size() < 12) return;  // wl_registry.global
      uint32_t length = 0;
      std::memcpy(&length, body.data() + 4, 4);
      if (body.compare(8, length ? length - 1 : 0, interface) != 0 || length != interface.size() + 1) return;
      std::memcpy(&name, body.data(), 4);
      std::memcpy(&offered, body.data() + 8 + ((length + 3) & ~3u), 4);
    });
    if (!synced || !name) return 0;
    const uint32_t id = next_++;
    send(kRegistry, 0, words({name}) + text(interface) + words({std::min(version, offered), id}));
    return id;
  }
  // A request; true once the compositor has handled it.
  bool request(uint32_t object, uint16_t opcode, const std::string& body) {
    send(object, opcode, body);
    return roundTrip({});
  }
  // A request whose last argument is a new object; its id, 0 when the compositor refused it.
  uint32_t make(uint32_t object, uint16_t opcode, const std::string& before) {
    const uint32_t id = next_++;
    return request(object, opcode, before + words({id})) ? id : 0;
  }
  static std::string words(std::initializer_list<uint32_t> values) {
    std::string out;
    for (uint32_t v : values) out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
  }
  static std::string text(const std::string& s) {
    std::string out = words({uint32_t(s.size() + 1)}) + s;
    out.append(4 - s.size() % 4, '\0');
    return out;
  }

 private:
  static constexpr uint32_t kRegistry = 2;
  void send(uint32_t object, uint16_t opcode, const std::string& body) {
    const std::string message = words({object, uint32_t((8 + body.size()) << 16 | opcode)}) + body;
    if (fd_ >= 0 && ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size())) {
      close(fd_);
      fd_ = -1;
    }
  }
  bool receive(std::string& into, size_t n) {
    into.resize(n);
    for (size_t got = 0; got < n;) {
      const ssize_t r = ::recv(fd_, into.data() + got, n - got, 0);
      if (r <= 0) return false;
      got += size_t(r);
    }
    return true;
  }
  // wl_display.sync, the events before its callback's done given to `event`.
  bool roundTrip(const std::function<void(uint32_t, uint32_t, const std::string&)>& event) {
    const uint32_t callback = next_++;
    send(1, 0, words({callback}));
    std::string header, body;
    while (fd_ >= 0 && receive(header, 8)) {
      uint32_t object = 0, sizeAndOpcode = 0;
      std::memcpy(&object, header.data(), 4);
      std::memcpy(&sizeAndOpcode, header.data() + 4, 4);
      if ((sizeAndOpcode >> 16) < 8 || !receive(body, (sizeAndOpcode >> 16) - 8)) return false;
      if (object == callback) return true;
      if (object == 1 && (sizeAndOpcode & 0xffff) == 0) return false;  // wl_display.error
      if (event) event(object, sizeAndOpcode & 0xffff, body);
    }
    return false;
  }

  int fd_;
  uint32_t next_ = 3;
};

// Where the compositor gives its applications their session: its own runtime folder and bus, its
// variables read from the environment it gives them.
class SessionCompositor : public Compositor {
 public:
  SessionCompositor(testing::TempEnv& env, const std::string& name)
      : env_(env), name_(name), runtime_(env.path(name + "-run")), bus_(env, name) {
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    if (!bus_.up()) failure_ = bus_.failure();
  }
  std::vector<std::string> session() const override { return {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()}; }

 protected:
  // The compositor's own variables beside `extra`, none of the test's own display.
  std::vector<std::string> environment(std::vector<std::string> extra) const {
    std::vector<std::string> out = {"env",
                                    "-u",
                                    "DISPLAY",
                                    "-u",
                                    "WAYLAND_DISPLAY",
                                    "-u",
                                    "QT_QPA_PLATFORM",
                                    "XDG_RUNTIME_DIR=" + runtime_,
                                    "HOME=" + env_.path(name_ + "-home"),
                                    "XDG_CONFIG_HOME=" + env_.path(name_ + "-home/config"),
                                    "DBUS_SESSION_BUS_ADDRESS=" + bus_.address()};
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }
  // Starts it; it is up once the applications it starts get its Wayland socket and Xwayland.
  void start(const std::vector<std::string>& argv, const std::string& package) {
    process_ = testing::ChildProcess(argv, log());
    if (!process_.started()) {
      failure_ = "cannot start " + name_ + " (package " + package + ")";
      return;
    }
    testing::eventually(
        [&] { return std::filesystem::exists(runtime_ + "/session.env") || !process_.running(); }, 30);
    const std::string wayland = sessionVariable(runtime_, "WAYLAND_DISPLAY");
    display_ = sessionVariable(runtime_, "DISPLAY");
    xAuthority_ = sessionVariable(runtime_, "XAUTHORITY");
    if (wayland.empty() || display_.empty()) {
      failure_ = name_ + " started no application with its Wayland socket and Xwayland (package xwayland): " +
                 testing::readFile(log());
      return;
    }
    socket_ = wayland[0] == '/' ? wayland : runtime_ + "/" + wayland;
  }
  std::string log() const { return env_.path(name_ + ".log"); }

  testing::TempEnv& env_;
  const std::string name_;
  const std::string runtime_;
  testing::PrivateBus bus_;
  testing::ChildProcess process_;
};

// kwin_wayland on its virtual backend. In a container its file capability is refused: a copy of
// the program without it runs. Its fake input and its ScreenShot2 are let to any client, as its
// own tests let them.
class KWin : public SessionCompositor {
 public:
  explicit KWin(testing::TempEnv& env) : SessionCompositor(env, "kwin") {
    if (!up()) return;
    const std::string copy = env.path("kwin_wayland");
    std::error_code ec;
    if (!std::filesystem::copy_file("/usr/bin/kwin_wayland", copy, ec)) {
      failure_ = "cannot copy kwin_wayland (package kwin-wayland): " + ec.message();
      return;
    }
    start(environment({"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", copy,
                       "--virtual", "--output-count", std::to_string(kOutputs), "--width",
                       std::to_string(kWidth), "--height", std::to_string(kHeight), "--xwayland",
                       "--no-lockscreen", "--socket", "wayland-quorvel", sessionScript(runtime_, false)}),
          "kwin-wayland");
    if (!up()) return;
    bus_client_ = std::make_unique<BusClient>(bus_.address());
    input_ = std::make_unique<WaylandWire>(socket_);
    fakeInput_ = input_->bind("org_kde_kwin_fake_input", 4);
    // authenticate(application, reason)
    if (!fakeInput_ ||
        !input_->request(fakeInput_, 0,
                         WaylandWire::text("quorvel tests") + WaylandWire::text("the covers' keys")))
      failure_ = "kwin_wayland offers no fake input of version 4: " + testing::readFile(log());
  }
  ~KWin() override { process_.stop(); }

  // The workspace's pixels through ScreenShot2 (read from a pipe), the output's part of them.
  QImage shot(int output) override {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    std::string data;
    std::thread reader([&] {
      char buffer[65536];
      for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) data.append(buffer, size_t(n));
    });
    GUnixFDList* fds = g_unix_fd_list_new();
    g_unix_fd_list_append(fds, pipeEnds[1], nullptr);
    close(pipeEnds[1]);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(false));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(true));
    std::string error;
    GVariant* reply =
        bus_client_->call("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                          "CaptureWorkspace", g_variant_new("(a{sv}h)", &options, 0), "(a{sv})", error, fds);
    g_object_unref(fds);
    reader.join();
    close(pipeEnds[0]);
    if (!reply) {
      if (!refused_) ADD_FAILURE() << "KWin's ScreenShot2: " << error;
      refused_ = true;
      return {};
    }
    uint32_t width = 0, height = 0, stride = 0, format = 0;
    GVariant* results = g_variant_get_child_value(reply, 0);
    g_variant_lookup(results, "width", "u", &width);
    g_variant_lookup(results, "height", "u", &height);
    g_variant_lookup(results, "stride", "u", &stride);
    g_variant_lookup(results, "format", "u", &format);
    g_variant_unref(results);
    g_variant_unref(reply);
    if (!width || data.size() < size_t(stride) * height) return {};
    const QImage workspace(reinterpret_cast<const uchar*>(data.data()), int(width), int(height), int(stride),
                           QImage::Format(format));
    return workspace.copy(output * kWidth, 0, kWidth, kHeight);
  }
  bool press(const std::string& chord) override {
    const std::vector<const Key*> keys = chordKeys(chord);
    bool sent = !keys.empty();
    // keyboard_key(evdev code, pressed)
    for (const Key* key : keys)
      sent = sent && input_->request(fakeInput_, 10, WaylandWire::words({key->evdev, 1}));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      sent = sent && input_->request(fakeInput_, 10, WaylandWire::words({(*key)->evdev, 0}));
    // A shortcut's action runs once KWin hears its own shortcut daemon on the bus: a call after
    // it on the main loop answers once the action has run (a window moved to the next screen).
    std::string error;
    GVariant* answer = sent ? bus_client_->call("org.kde.KWin", "/KWin", "org.kde.KWin", "currentDesktop",
                                                nullptr, "(i)", error)
                            : nullptr;
    if (answer) g_variant_unref(answer);
    return answer != nullptr;
  }

 private:
  std::unique_ptr<BusClient> bus_client_;
  std::unique_ptr<WaylandWire> input_;
  uint32_t fakeInput_ = 0;
  bool refused_ = false;
};

}  // namespace linuxhost
