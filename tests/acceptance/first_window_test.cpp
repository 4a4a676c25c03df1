// The first run's first window as a login brings it: the built program in a fresh home on an X
// server with a tray host and a session bus of its own, as scripts/measure_start.sh starts it.
// At the window's MapNotify the program is stopped and read: the libraries it has mapped by then,
// what its debug log holds, what its network thread has done. No window manager: the window's
// MapNotify then reaches the root window, where the test hears it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/name_lookup.h"
#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/private_bus.h"
#include "tests/linux/running_program.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::Program;

// A login on a loaded machine: the window's bound only tells a start from a hang.
constexpr double kWindowWithin = 60;

// The program's state at its first window, read while it is stopped.
struct AtFirstWindow {
  std::set<std::string> libraries;  // file names of the shared objects mapped
  std::string log;                  // the debug log
  long httpSwitches = -1;           // the network thread's voluntary context switches; -1: none
};

long switchesOf(const std::string& task) {
  std::istringstream status(testing::readFile(task + "/status"));
  // Only the thread's own waits: a busy machine's preemptions say nothing of how it waits.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// The voluntary context switches of the program's thread named `name`, -1 while it has none.
long threadSwitches(pid_t pid, const std::string& name) {
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string comm = testing::readFile(task.path().string() + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) return switchesOf(task.path().string());
  }
  return -1;
}

class FirstWindowTest : public ::testing::Test {
 protected:
  FirstWindowTest() : x_(1920, 1080) {
    chmod(env_.path("run").c_str(), 0700);
    if (!x_.up()) {
      failure_ = x_.failure();
      return;
    }
    tray_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"env", "DISPLAY=" + x_.display(), "HOME=" + env_.path("wm"), "trayer",
                                 "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                 "24"},
        env_.path("trayer.log"));
    if (!tray_->started() || !testing::eventually([&] { return trayOwned(); }, 20)) {
      failure_ =
          "the tray host did not come up (package trayer): " + testing::readFile(env_.path("trayer.log"));
      return;
    }
    bus_ = std::make_unique<testing::PrivateBus>(env_, "session");
    if (!bus_->up()) failure_ = bus_->failure();
  }

  bool trayOwned() {
    xcb_connection_t* c = x_.connection();
    const std::string name = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.c_str()), nullptr);
    if (!a) return false;
    xcb_get_selection_owner_reply_t* o =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
    const bool owned = o && o->owner != XCB_WINDOW_NONE;
    free(a);
    free(o);
    return owned;
  }

  // Starts the program in its fresh home (through `launcher` when given) and stops it at the
  // MapNotify of its first top-level window; `meanwhile` runs at each turn of the wait.
  AtFirstWindow launchToFirstWindow(std::vector<std::string> launcher = {},
                                    const std::function<void(pid_t)>& meanwhile = {}) {
    AtFirstWindow at;
    xcb_connection_t* c = xcb_connect(x_.display().c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
      ADD_FAILURE() << "cannot reach " << x_.display();
      xcb_disconnect(c);
      return at;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const std::string pidName = "_NET_WM_PID";
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, pidName.size(), pidName.c_str()), nullptr);
    const xcb_atom_t pidAtom = a ? a->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(a);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    program_ = std::make_unique<Program>(
        testing::programEnvironment(env_, "UTC",
                                    {"DISPLAY=" + x_.display(), "QT_QPA_PLATFORM=xcb",
                                     "DBUS_SESSION_BUS_ADDRESS=" + bus_->address()}),
        env_.path("quorvel"), std::move(launcher));
    if (!program_->started()) {
      ADD_FAILURE() << "cannot start " << QUORVEL_BINARY;
      xcb_disconnect(c);
      return at;
    }
    const pid_t pid = program_->pid();
    bool mapped = false;
    testing::eventually(
        [&] {
          if (meanwhile) meanwhile(pid);
          while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && !mapped) {
              const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
              xcb_get_property_reply_t* p = xcb_get_property_reply(
                  c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
              if (p && xcb_get_property_value_length(p) == 4 &&
                  *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(pid)) {
                kill(pid, SIGSTOP);
                mapped = true;
              }
              free(p);
            }
            free(e);
          }
          return mapped || program_->wait(0) || xcb_connection_has_error(c);
        },
        kWindowWithin);
    xcb_disconnect(c);
    if (!mapped) {
      ADD_FAILURE() << "no window within " << kWindowWithin << " s; the program said: " << program_->errors();
      return at;
    }
    std::istringstream maps(testing::readFile("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(maps, line);) {
      const size_t slash = line.rfind('/');
      if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
      at.libraries.insert(line.substr(slash + 1));
    }
    at.log = testing::readFile(env_.path("data/app.quorvel.Quorvel/Debug_Logs.txt"));
    at.httpSwitches = threadSwitches(pid, "quorvel-http");
    kill(pid, SIGCONT);
    return at;
  }

  // A launcher that gives the program a resolv.conf of the test's own naming `nameServer`, as its
  // /etc/resolv.conf in a mount namespace of its own.
  std::vector<std::string> resolvingWith(const std::string& nameServer) {
    const std::string file = env_.path("resolv.conf");
    std::ofstream(file) << "nameserver " << nameServer << "\n";
    return {"/usr/bin/unshare",
            "--mount",
            "--propagation",
            "private",
            "sh",
            "-c",
            "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"",
            file};
  }

  testing::TempEnv env_;
  testing::XServer x_;
  std::unique_ptr<ChildProcess> tray_;
  std::unique_ptr<testing::PrivateBus> bus_;
  std::unique_ptr<Program> program_;
  std::string failure_;
};

bool mapped(const AtFirstWindow& at, const std::string& prefix) {
  return std::any_of(at.libraries.begin(), at.libraries.end(),
                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

std::string listed(const std::set<std::string>& libraries) {
  std::string out;
  for (const std::string& l : libraries) out += l + " ";
  return out;
}

// What the first window maps is what its start must first load and link: what draws it, and
// what the texts' request before it needs. Offline (no name server listens), the texts' host is
// not found, and that needs no HTTP library.
TEST_F(FirstWindowTest, MapsOnlyWhatDrawsItAndWhatTheTextsRequestNeeds) {
  ASSERT_EQ(failure_, "");
  const AtFirstWindow at = launchToFirstWindow(resolvingWith("127.53.0.254"));
  ASSERT_FALSE(at.libraries.empty());
  std::cout << "mapped at the first window (" << at.libraries.size() << "): " << listed(at.libraries) << "\n";
  EXPECT_TRUE(mapped(at, "libQt6Widgets.so")) << listed(at.libraries);
  struct Kept {
    const char* library;
    const char* why;
  };
  const Kept keptOut[] = {
      {"libcurl.so", "the texts' host is not found: nothing to send"},
      {"libssl.so", "libcurl's"},
      {"libcrypto.so", "libcurl's; the password needs none"},
      {"libkrb5.so", "libcurl's"},
      {"libldap", "libcurl's"},
      {"libpulse.so", "the sound server is asked after the first window"},
      {"libQt6WebEngine", "pages live in the web helper"},
      {"libgio-2.0.so", "the first window calls no D-Bus service"},
      {"libmount.so", "GIO's"},
      {"libplist", "a fresh home has no settings file to read"},
  };
  for (const Kept& k : keptOut) EXPECT_FALSE(mapped(at, k.library)) << k.library << ": " << k.why;
}

// A name server that never answers: the look-up is asked again while none answers, it ends
// within the request's connect time-out, and the window follows the request's failure, with the
// texts of the bundle; the network thread sleeps meanwhile.
TEST_F(FirstWindowTest, ComesOnceTheTextsRequestFailedWhenNoNameServerAnswers) {
  ASSERT_EQ(failure_, "");
  // A name server of the test's own on a loopback address of its own, which reads every query
  // and answers none.
  const int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  std::string address;
  for (int i = 0; i < 50 && address.empty(); ++i) {
    const std::string candidate =
        "127.53." + std::to_string((getpid() + i) % 250 + 1) + "." + std::to_string(i + 1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    inet_pton(AF_INET, candidate.c_str(), &a.sin_addr);
    if (bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) address = candidate;
  }
  ASSERT_NE(address, "") << "no loopback address for the name server: " << std::strerror(errno);
  std::mutex mutex;
  std::set<int> askers;  // the source ports the queries came from
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char packet[1500];
    while (!done) {
      pollfd p{server, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      if (recvfrom(server, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length) > 0) {
        std::lock_guard<std::mutex> lock(mutex);
        askers.insert(ntohs(from.sin_port));
      }
    }
  });
  long switchesAtFirstQuery = -1;
  const AtFirstWindow at = launchToFirstWindow(resolvingWith(address), [&](pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex);
    if (switchesAtFirstQuery < 0 && !askers.empty())
      switchesAtFirstQuery = threadSwitches(pid, "quorvel-http");
  });
  done = true;
  reader.join();
  close(server);
  ASSERT_FALSE(at.libraries.empty()) << testing::readFile(env_.path("quorvel.err"));

  const size_t asked = at.log.find("downloading config file");
  const size_t failed = at.log.find("error config file: ");
  ASSERT_NE(asked, std::string::npos) << at.log;
  ASSERT_NE(failed, std::string::npos) << "the window came before the texts' request ended:\n" << at.log;
  EXPECT_LT(asked, failed) << at.log;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Each ask is the resolver's own socket; the texts' look-up alone asks kMaxAsks times.
    EXPECT_GE(askers.size(), static_cast<size_t>(kMaxAsks))
        << "the name was not asked again while no answer came";
  }
  // The thread woke for the request and for the look-up's end, not at every tick of a wait.
  ASSERT_GE(switchesAtFirstQuery, 0);
  EXPECT_LE(at.httpSwitches - switchesAtFirstQuery, 6)
      << "the network thread polled while the name was looked up";
  EXPECT_FALSE(mapped(at, "libcurl.so")) << listed(at.libraries);
  std::cout << "name servers' queries from " << askers.size() << " sockets; the network thread switched "
            << at.httpSwitches - switchesAtFirstQuery << " times meanwhile\n";
}

}  // namespace
}  // namespace linuxhost
