#pragma once
// A headless compositor of the test's own with two outputs side by side and Xwayland, as the
// Wayland cases start it, and sway among them: its sockets, its keys, its screenshots and IPC.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {

inline constexpr int kWidth = 1280, kHeight = 800, kOutputs = 2;

// A key as each compositor's input takes it: its X keysym (mutter), its evdev code (KWin), the
// modifier wtype holds for it (sway; none for a plain key, typed by its keysym's name).
struct Key {
  const char* name;
  uint32_t keysym;
  uint32_t evdev;
  const char* wtypeModifier;
};
constexpr Key kKeys[] = {
    {"Super", 0xffeb, 125, "logo"},
    {"Shift", 0xffe1, 42, "shift"},
    {"Alt", 0xffe9, 56, "alt"},
    {"Tab", 0xff09, 15, nullptr},
    {"Page_Down", 0xff56, 109, nullptr},
    {"Page_Up", 0xff55, 104, nullptr},
    {"Right", 0xff53, 106, nullptr},
    {"F4", 0xffc1, 62, nullptr},
    {"minus", 0x2d, 12, nullptr},
    {"1", 0x31, 2, nullptr},
    {"3", 0x33, 4, nullptr},
    {"d", 0x64, 32, nullptr},
    {"f", 0x66, 33, nullptr},
    {"h", 0x68, 35, nullptr},
};

// The keys of a chord ("Super+Shift+minus"), held in that order and let go in the reverse; none
// when one is not in kKeys.
inline std::vector<const Key*> chordKeys(const std::string& chord) {
  std::vector<const Key*> keys;
  std::istringstream in(chord);
  for (std::string name; std::getline(in, name, '+');) {
    const Key* found = nullptr;
    for (const Key& key : kKeys)
      if (name == key.name) found = &key;
    if (!found) return {};
    keys.push_back(found);
  }
  return keys;
}

// The compositor's session variables from the environment it gives the applications it starts: it
// runs a script that writes them to a file and, where the compositor ends with it, `stays` as long
// as its parent.
inline std::string sessionScript(const std::string& folder, bool stays) {
  const std::string script = folder + "/session.sh";
  std::ofstream(script) << "#!/bin/sh\nenv > " << folder << "/session.tmp && mv " << folder << "/session.tmp "
                        << folder << "/session.env\n"
                        << (stays ? "exec tail --pid=$PPID -f /dev/null\n" : "");
  // Run by the compositor's user, who may not be the test's.
  std::filesystem::permissions(script,
                               std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                   std::filesystem::perms::others_exec);
  return script;
}
// A variable of that file; "" when it does not name it.
inline std::string sessionVariable(const std::string& folder, const std::string& name) {
  std::istringstream in(testing::readFile(folder + "/session.env"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return "";
}

// A headless compositor with two outputs side by side and Xwayland, started by the test; what the
// case needs of it through its own interfaces.
class Compositor {
 public:
  virtual ~Compositor() = default;
  bool up() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // The absolute path of its Wayland socket: a client of another user reaches it too.
  const std::string& socket() const { return socket_; }
  const std::string& display() const { return display_; }
  const std::string& xAuthority() const { return xAuthority_; }
  // The test's own process reaches its Xwayland as its clients do.
  void lendXAuthority(testing::TempEnv& env) const {
    if (xAuthority_.empty())
      env.unset("XAUTHORITY");
    else
      env.set("XAUTHORITY", xAuthority_);
  }
  // What the program's session has beside: the session bus, when the compositor has one.
  virtual std::vector<std::string> session() const { return {}; }
  // Whether its X11 windows are managed by an X window manager of its own (the desktop's
  // background is then such a window of the test's).
  virtual bool managesX11() const { return true; }
  // One output's pixels, or a null image.
  virtual QImage shot(int output) = 0;
  // A chord of kKeys pressed and let go on its own input; true once it took them.
  virtual bool press(const std::string& chord) = 0;
  // The process of the window that has the keyboard, where the X server cannot tell.
  virtual bool tellsKeyboardOwner() const { return false; }
  virtual std::optional<pid_t> keyboardOwner() { return std::nullopt; }

 protected:
  std::string failure_;
  std::string socket_;
  std::string display_;
  std::string xAuthority_;
};

constexpr const char* kSwayUser = "quorvel-sway";

// sway, its bare background magenta. It refuses to run as root: as root the test runs it as a
// system user of its own, which it makes.
class Sway : public Compositor {
 public:
  explicit Sway(const std::string& log) : log_(log) {
    const bool root = geteuid() == 0;
    if (root && !getpwnam(kSwayUser) &&
        testing::runToEnd(
            {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kSwayUser}, log) !=
            0) {
      failure_ = "cannot make the user " + std::string(kSwayUser) + " (useradd) to run sway as";
      return;
    }
    const passwd* user = root ? getpwnam(kSwayUser) : getpwuid(geteuid());
    char pattern[] = "/tmp/quorvel-sway-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!user || !made) {
      failure_ = "no user or folder for sway";
      return;
    }
    runtime_ = made;
    if (root && chown(made, user->pw_uid, user->pw_gid) != 0) {
      failure_ = "cannot hand " + runtime_ + " to " + kSwayUser;
      return;
    }
    std::ofstream(runtime_ + "/config")
        << "xwayland enable\n"
        << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight
        << " position 0 0 bg #ff00ff solid_color\n"
        << "output HEADLESS-2 resolution " << kWidth << "x" << kHeight << " position " << kWidth
        << " 0 bg #ff00ff solid_color\n"
        // Each output's first workspace its own: else the keys' name them.
        << "workspace 1 output HEADLESS-1\n"
        << "workspace 2 output HEADLESS-2\n"
        << "bindsym Mod4+1 workspace 1\n"
        << "bindsym Mod4+3 workspace 3\n"
        << "bindsym Mod4+Shift+minus move scratchpad\n"
        << "bindsym Mod4+f fullscreen toggle\n"
        << "exec " << sessionScript(runtime_, false) << "\n";
    std::vector<std::string> argv = {"env",
                                     "XDG_RUNTIME_DIR=" + runtime_,
                                     "WLR_BACKENDS=headless",
                                     "WLR_LIBINPUT_NO_DEVICES=1",
                                     "WLR_HEADLESS_OUTPUTS=2",
                                     "WLR_RENDERER=pixman",
                                     "sway",
                                     "-c",
                                     runtime_ + "/config"};
    if (root) argv.insert(argv.begin(), {"runuser", "-u", kSwayUser, "--"});
    process_ = testing::ChildProcess(argv, log);
    if (!process_.started()) {
      failure_ = "cannot start sway (package sway)";
      return;
    }
    // Its sockets and its Xwayland's display ("xwayland enable"), as its session has them.
    testing::eventually(
        [&] { return std::filesystem::exists(runtime_ + "/session.env") || !process_.running(); }, 20);
    const std::string wayland = sessionVariable(runtime_, "WAYLAND_DISPLAY");
    ipc_ = sessionVariable(runtime_, "SWAYSOCK");
    display_ = sessionVariable(runtime_, "DISPLAY");
    if (wayland.empty() || ipc_.empty() || display_.empty()) {
      failure_ = "sway started no application with its sockets and Xwayland (package xwayland): " +
                 testing::readFile(log);
      return;
    }
    socket_ = runtime_ + "/" + wayland;
    // The person's keyboard: without one on its seat, Qt takes the activation from the
    // compositor's window states, and loses track of it while each key's own virtual keyboard
    // comes and goes.
    keyboard_ = testing::ChildProcess({"env", "WAYLAND_DISPLAY=" + socket_, "wtype", "-s", "86400000"}, log);
    const std::string inputs = runtime_ + "/inputs.json";
    if (!testing::eventually(
            [&] {
              std::ofstream(inputs, std::ios::trunc).close();
              testing::runToEnd({"swaymsg", "-s", ipc_, "-t", "get_inputs", "-r"}, inputs);
              return testing::readFile(inputs).find("\"keyboard\"") != std::string::npos;
            },
            10)) {
      failure_ = "sway's seat got no keyboard (wtype): " + testing::readFile(log);
      return;
    }
    if (!admitThisUser()) failure_ = "cannot open sway's Xwayland to this user (package x11-xserver-utils)";
  }
  ~Sway() override {
    keyboard_.stop();
    process_.stop();
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
  }

  bool managesX11() const override { return false; }
  QImage shot(int output) override {
    const std::string name = "HEADLESS-" + std::to_string(output + 1);
    const std::string file = runtime_ + "/" + name + ".png";
    std::filesystem::remove(file);
    if (testing::runToEnd({"env", "WAYLAND_DISPLAY=" + socket_, "grim", "-o", name, file}, log_) != 0)
      return {};
    return QImage(QString::fromStdString(file));
  }
  // Typed on its virtual keyboard: wtype holds a modifier by its name, types a key by its keysym's.
  bool press(const std::string& chord) override {
    const std::vector<const Key*> keys = chordKeys(chord);
    std::vector<std::string> argv = {"env", "WAYLAND_DISPLAY=" + socket_, "wtype"};
    std::vector<std::string> release;
    for (const Key* key : keys) {
      if (key->wtypeModifier) {
        argv.insert(argv.end(), {"-M", key->wtypeModifier});
        release.insert(release.begin(), {"-m", key->wtypeModifier});
      } else {
        argv.insert(argv.end(), {"-k", key->name});
      }
    }
    argv.insert(argv.end(), release.begin(), release.end());
    return !keys.empty() && testing::runToEnd(argv, log_) == 0;
  }
  // Its log-out: the compositor ends, its clients' connections and its Xwayland with it.
  bool exit() {
    testing::runToEnd({"swaymsg", "-s", ipc_, "exit"}, log_);  // it may end before it answers
    return testing::eventually([&] { return !process_.running(); }, 20);
  }
  const std::string& ipc() const { return ipc_; }
  // Its Xwayland admits its own user only: the test's user (the program's, the other
  // application's) too, as that user's session would; again for an Xwayland started anew. False
  // when xhost failed.
  bool admitThisUser() {
    std::vector<std::string> admit = {"env", "DISPLAY=" + display_, "xhost",
                                      "+si:localuser:" + std::string(getpwuid(geteuid())->pw_name)};
    if (geteuid() == 0) admit.insert(admit.begin(), {"runuser", "-u", kSwayUser, "--"});
    return testing::runToEnd(admit, log_) == 0;
  }
  // Whether its main loop answers on its IPC: what came before has been handled.
  bool answers() { return testing::runToEnd({"swaymsg", "-s", ipc_, "-t", "get_version"}, log_) == 0; }
  // Its focused window's process, from its tree (swaymsg).
  bool tellsKeyboardOwner() const override { return true; }
  std::optional<pid_t> keyboardOwner() override {
    const std::string file = runtime_ + "/tree.json";
    std::ofstream(file, std::ios::trunc).close();
    if (testing::runToEnd({"swaymsg", "-s", ipc_, "-t", "get_tree", "-r"}, file) != 0) return std::nullopt;
    const nlohmann::json tree = nlohmann::json::parse(testing::readFile(file), nullptr, false);
    std::function<std::optional<pid_t>(const nlohmann::json&)> focused = [&](const nlohmann::json& node) {
      if (node.value("focused", false) && node.contains("pid"))
        return std::optional<pid_t>(node["pid"].get<pid_t>());
      for (const char* list : {"nodes", "floating_nodes"})
        if (node.contains(list))
          for (const nlohmann::json& child : node[list])
            if (std::optional<pid_t> pid = focused(child)) return pid;
      return std::optional<pid_t>();
    };
    return tree.is_discarded() ? std::nullopt : focused(tree);
  }

 private:
  std::string log_;
  std::string runtime_;
  std::string ipc_;
  testing::ChildProcess process_;
  testing::ChildProcess keyboard_;
};

}  // namespace linuxhost
