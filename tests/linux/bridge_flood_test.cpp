// The program's bridge socket under a flood from processes of the user's own: many idle
// connections, connections that hold part of a long frame, and a process that has run out of
// descriptors. The flooding side is a child process of the test's with real connections; the
// program's side is this process, with a desktop's descriptor limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/bridge/bridge_browsers.h"
#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/bridge/native_host.h"
#include "platform/linux/bridge/native_messages.h"
#include "platform/linux/local_socket.h"
#include "platform/linux/workspace.h"
#include "platform/os/notifications.h"
#include "tests/linux/bridge_test_support.h"
#include "tests/linux/executor_host.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/process_tree.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

using nlohmann::json;
using testing::BrowserEnd;
using testing::residentBytes;
using testing::TempEnv;

// Open descriptors of this process; INT_MAX when not even one is left to look with.
int openDescriptors() {
  std::error_code error;
  std::filesystem::directory_iterator listing("/proc/self/fd", error);
  if (error) return std::numeric_limits<int>::max();
  int n = 0;
  for ([[maybe_unused]] const auto& entry : listing) ++n;
  return n - 1;  // the listing's own
}

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time this process spends while its test thread sleeps for a second.
double cpuOverASecond() {
  const double before = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return cpuSeconds() - before;
}

// A desktop session's soft limit on open descriptors, for the life of the object.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

// A child process that connects `count` times to the socket at `path` once told to, sends
// `bytes` on every connection it gets, says so, and holds them all until it is ended. It makes
// no call but system calls: it is forked from a process with threads.
class Flood {
 public:
  Flood(const std::string& path, int count, std::string bytes)
      : fds_(static_cast<size_t>(count), -1), sent_(static_cast<size_t>(count), 0), bytes_(std::move(bytes)) {
    address_.sun_family = AF_UNIX;
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
    if (::pipe(go_) != 0 || ::pipe(done_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) run();
    ::close(go_[0]);
    ::close(done_[1]);
  }
  ~Flood() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(go_[1]);
    ::close(done_[0]);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  // Starts connecting; true once every connection is made (or refused) and its bytes sent (or
  // refused), within `seconds`.
  bool go(double seconds = 30) {
    if (pid_ <= 0 || ::write(go_[1], "g", 1) != 1) return false;
    pollfd p{done_[0], POLLIN, 0};
    char c;
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1 && ::read(done_[0], &c, 1) == 1;
  }

 private:
  [[noreturn]] void run() {
    rlimit all{};
    ::getrlimit(RLIMIT_NOFILE, &all);
    all.rlim_cur = all.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &all);
    char c;
    if (::read(go_[0], &c, 1) != 1) ::_exit(1);
    // A listener that stops accepting fills its backlog: connections are retried for 5 s in all.
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (int& fd : fds_) {
      for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 5) break;
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)) == 0) break;
        ::close(fd);
        fd = -1;
        const timespec pause{0, 5000000};
        ::nanosleep(&pause, nullptr);
      }
    }
    sendAll();
    (void)!::write(done_[1], "d", 1);
    for (;;) ::pause();
  }

  // Sends what the peer takes within 10 s; a closed connection takes nothing more.
  void sendAll() {
    for (int round = 0; round < 1000; ++round) {
      bool left = false;
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] < 0 || sent_[i] >= bytes_.size()) continue;
        ssize_t n =
            ::send(fds_[i], bytes_.data() + sent_[i], bytes_.size() - sent_[i], MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent_[i] += static_cast<size_t>(n);
        if (n < 0 && errno != EAGAIN) sent_[i] = bytes_.size();
        left = left || sent_[i] < bytes_.size();
      }
      if (!left) return;
      const timespec pause{0, 10000000};
      ::nanosleep(&pause, nullptr);
    }
  }

  sockaddr_un address_{};
  std::vector<int> fds_;
  std::vector<size_t> sent_;
  std::string bytes_;
  int go_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
};

std::string lengthPrefix(uint32_t length) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &length, 4);
  return out;
}

std::vector<std::string> chromium() {
  return {std::string("chrome-extension://") + bridge::kChromiumExtensionId + "/"};
}

TEST(BridgeFlood, IdleConnectionsHoldFewDescriptorsSpinNothingAndABrowserStillGetsIn) {
  TempEnv env;
  const std::string socket = env.path("run") + "/browsers.sock";
  BridgeBrowsers browsers;
  ASSERT_TRUE(browsers.listen(socket));
  Flood flood(socket, 1200, "");
  BrowserEnd browser;  // after the fork: the child holds no end of its pipes
  ASSERT_TRUE(browser.ok());
  const int before = openDescriptors();
  DescriptorLimit limit(1024);
  ASSERT_TRUE(flood.go());

  EXPECT_LE(openDescriptors(), before + 20);
  EXPECT_LT(cpuOverASecond(), 0.3) << "the serving thread spins";

  // The browser's host, trying every 50 ms, gets in once the idle connections are dropped.
  std::future<int> host = std::async(std::launch::async, [&] {
    return bridge::runNativeHost(chromium(), browser.hostIn(), browser.hostOut(), {socket, 50});
  });
  browser.send({{"type", "tab"}, {"url", "https://a.test/"}, {"blockPage", ""}});
  EXPECT_TRUE(
      testing::eventually([&] { return browsers.activeTabUrl("chromium") == "https://a.test/"; }, 15));
  browser.closeInput();
  EXPECT_EQ(host.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(BridgeFlood, PartialFramesTakeBoundedMemoryAndTheirConnectionsAreDropped) {
  TempEnv env;
  const std::string socket = env.path("run") + "/browsers.sock";
  BridgeBrowsers browsers;
  ASSERT_TRUE(browsers.listen(socket));
  // A named browser, then all but the last byte of the longest frame there is.
  const std::string bytes = bridge::frame(json{{"type", "hello"}, {"browser", "chromium"}}) +
                            lengthPrefix(bridge::kMaxMessageBytes) +
                            std::string(bridge::kMaxMessageBytes - 1, 'x');
  Flood flood(socket, 200, bytes);
  const int before = openDescriptors();
  const long resident = residentBytes();
  ASSERT_TRUE(flood.go());
  EXPECT_LT(residentBytes() - resident, 64L * 1024 * 1024);
  EXPECT_TRUE(testing::eventually([&] { return openDescriptors() <= before; }, 15))
      << openDescriptors() - before << " connections left open";
}

// Connections of the user's own that name a browser and then say nothing more, as many as are
// served: a browser's host that comes after them is served all the same, and one that came before
// them (and reported) stays connected. Each time the longest silent of them makes room.
TEST(BridgeFlood, SilentNamedConnectionsNeitherKeepOutNorDropABrowsersHost) {
  struct Case {
    const char* name;
    bool hostFirst;
  } cases[] = {{"host after them", false}, {"host before them", true}};
  for (const Case& c : cases) {
    TempEnv env;
    const std::string socket = env.path("run") + "/browsers.sock";
    BridgeBrowsers browsers;
    ASSERT_TRUE(browsers.listen(socket));
    std::future<int> host;  // waits for its host after the browser end below has let go
    BrowserEnd browser;
    auto hostReports = [&](const std::string& url) {
      if (!host.valid())
        host = std::async(std::launch::async, [&] {
          return bridge::runNativeHost(chromium(), browser.hostIn(), browser.hostOut(), {socket, 50});
        });
      browser.send({{"type", "tab"}, {"url", url}, {"blockPage", ""}});
      return testing::eventually([&] { return browsers.activeTabUrl("chromium") == url; }, 15);
    };
    if (c.hostFirst) {
      ASSERT_TRUE(hostReports("https://a.test/")) << c.name;
      while (browser.receive(0.2)) {
      }
    }
    // Each says hello before the next connects: the bridge reads it before it takes the next.
    std::vector<int> silent;
    for (size_t i = 0; i < BridgeBrowsers::kMaxConnections; ++i) {
      silent.push_back(connectUnixSocket(socket));
      ASSERT_GE(silent.back(), 0) << c.name;
      ASSERT_TRUE(writeAll(silent.back(), bridge::frame(json{{"type", "hello"}, {"browser", "chromium"}})));
    }
    auto closed = [&] {
      std::vector<size_t> out;
      for (size_t i = 0; i < silent.size(); ++i) {
        pollfd p{silent[i], POLLIN, 0};
        char byte;
        if (::poll(&p, 1, 0) == 1 && ::recv(silent[i], &byte, 1, MSG_DONTWAIT) == 0) out.push_back(i);
      }
      return out;
    };
    if (c.hostFirst) {
      EXPECT_TRUE(testing::eventually([&] { return !closed().empty(); }, 15)) << c.name;
      for (std::optional<json> m = browser.receive(0.3); m; m = browser.receive(0.3))
        EXPECT_NE(*m, json({{"type", "status"}, {"connected", false}})) << c.name << ": the host was dropped";
    }
    EXPECT_TRUE(hostReports("https://b.test/")) << c.name;
    EXPECT_EQ(closed(), std::vector<size_t>{0}) << c.name;

    for (int fd : silent) ::close(fd);
    browser.closeInput();
    EXPECT_EQ(host.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
  }
}

// A connection of the user's own that names a browser, reports a tab and then reads nothing: the
// requests for it wait to be sent up to a bound, then are refused at once; none holds its caller,
// and each unsent one is a refusal once the answer's wait is over.
TEST(BridgeFlood, AHostThatReadsNothingHasBoundedRequestsWaitingForIt) {
  TempEnv env;
  const std::string socket = env.path("run") + "/browsers.sock";
  BridgeBrowsers browsers;
  ASSERT_TRUE(browsers.listen(socket));
  const int deaf = connectUnixSocket(socket);
  ASSERT_GE(deaf, 0);
  ASSERT_TRUE(writeAll(deaf, bridge::frame(json{{"type", "hello"}, {"browser", "chromium"}}) +
                                 bridge::frame(json{{"type", "tab"}, {"url", "https://a.test/"}})));
  ASSERT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium") == "https://a.test/"; }));

  const std::string address = "https://b.test/?" + std::string(bridge::kMaxMessageBytes - 100, 'b');
  std::vector<std::future<bool>> waiting;
  std::optional<bool> refusedAtOnce;
  while (!refusedAtOnce && waiting.size() < 8) {
    std::future<bool> answer = testing::ask(browsers, "chromium", address);
    if (answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      refusedAtOnce = answer.get();
    else
      waiting.push_back(std::move(answer));
  }
  EXPECT_EQ(refusedAtOnce, false) << waiting.size() << " requests wait to be sent, and more would";
  EXPECT_GE(waiting.size(), BridgeBrowsers::kMaxUnsentBytes / address.size());
  for (std::future<bool>& answer : waiting) EXPECT_FALSE(answer.get());
  ::close(deaf);
}

// Another part of the program may have used up the descriptors: a connection waiting then is
// taken once one is free, and the wait costs no processor time.
TEST(BridgeFlood, AnAcceptWithNoDescriptorLeftWaitsWithoutSpinning) {
  TempEnv env;
  struct Case {
    const char* name;
    std::string bytes;
    // Starts the server at the path; `served` holds once it answered the child.
    std::function<std::function<bool()>(const std::string&)> serve;
  };
  BridgeBrowsers browsers;
  LocalRequests requests;
  std::atomic<bool> raised{false};
  const Case cases[] = {
      {"bridge",
       bridge::frame(json{{"type", "hello"}, {"browser", "firefox"}}) +
           bridge::frame(json{{"type", "tab"}, {"url", "https://b.test/"}}),
       [&](const std::string& path) -> std::function<bool()> {
         if (!browsers.listen(path)) return nullptr;
         return [&] { return browsers.activeTabUrl("firefox") == "https://b.test/"; };
       }},
      {"instance", kFrontRequest,
       [&](const std::string& path) -> std::function<bool()> {
         if (!requests.listen(path, {kFrontRequest}, [&](const std::string&) { raised = true; }))
           return nullptr;
         return [&] { return raised.load(); };
       }},
  };
  for (const Case& c : cases) {
    const std::string path = env.path("run") + "/" + c.name + ".sock";
    std::function<bool()> served = c.serve(path);
    ASSERT_TRUE(served) << c.name;
    Flood client(path, 1, c.bytes);
    std::vector<int> held;
    {
      DescriptorLimit limit(static_cast<rlim_t>(openDescriptors() + 64));
      for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) held.push_back(fd);
      ASSERT_EQ(errno, EMFILE);
      ASSERT_TRUE(client.go()) << c.name;
      EXPECT_LT(cpuOverASecond(), 0.3) << c.name << ": the serving thread spins";
      for (int fd : held) ::close(fd);
    }
    EXPECT_TRUE(testing::eventually(served, 5)) << c.name;
  }
}

// Where the stand-in for the browser in front finds its two ends of the host's pipes.
constexpr int kBrowserHostIn = 3, kBrowserHostOut = 4;
constexpr const char* kBrowserChild = "QUORVEL_TEST_BROWSER_ORIGIN";

// The real host, started by a stand-in for the browser in front (an X client whose window has the
// keyboard on an X server of the test's own, and whose child the host is), and a process of the
// user's own that says hello as that browser: one connection that reports an allowed tab every
// 0.2 s (it would shadow the real tab), the same after it wrote its own pid into the browser
// window's _NET_WM_PID (it would pass for the browser), or fifteen chatty ones and a new one every
// 0.25 s (they would evict the real host). Only the browser's own host is believed for it: asked
// every half second as a focus block's tab check asks, its blocked tab is sent to the block page at
// least once every 3 s all along.
TEST(BridgeImpostors, OnlyTheHostOfTheBrowserInFrontIsBelieved) {
  struct Case {
    const char* name;
    int chatty;               // connections that report an allowed tab every 0.2 s
    bool newOneEveryQuarter;  // and one more connection every 0.25 s
    bool spoof;               // the browser window's _NET_WM_PID rewritten to this process's
  };
  using Clock = std::chrono::steady_clock;
  for (const Case& c :
       {Case{"shadow", 1, false, false}, Case{"spoof", 1, false, true}, Case{"evict", 15, true, false}}) {
    SCOPED_TRACE(c.name);
    TempEnv env;
    testing::XServer x;
    ASSERT_TRUE(x.up()) << x.failure();
    env.set("DISPLAY", x.display());
    linuxtest::ExecutorHost host;
    os::NotificationCenter center;
    const os::Bundle bundle{"app.quorvel.Quorvel", "Quorvel"};
    LinuxWorkspace workspace(host.executor(), center, bundle);
    workspace.start();
    BridgeBrowsers browsers;
    browsers.setFrontProcess([&] { return workspace.frontProcess(); });
    ASSERT_TRUE(browsers.listen(bridge::socketPath()));
    BrowserEnd browser;
    ASSERT_TRUE(browser.ok());
    // The browser: this test program as the child test below, which starts the host.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, env.path("browser.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&files, browser.hostIn(), kBrowserHostIn);
    posix_spawn_file_actions_adddup2(&files, browser.hostOut(), kBrowserHostOut);
    const std::string origin = std::string("chrome-extension://") + bridge::kChromiumExtensionId + "/";
    env.set(kBrowserChild, origin);
    std::vector<std::string> argv{"/proc/self/exe", "--gtest_filter=BridgeImpostorsChild.*"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t stand = -1;
    ASSERT_EQ(posix_spawn(&stand, args[0], &files, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    env.unset(kBrowserChild);
    xcb_window_t window = XCB_WINDOW_NONE;
    ASSERT_TRUE(testing::eventually([&] {
      window = x.mappedWindowOfClass("QuorvelBrowser");
      return window != XCB_WINDOW_NONE && workspace.frontProcess() == stand;
    })) << "the browser's window is not in front: "
        << testing::readFile(env.path("browser.log"));
    const std::string blocked = "https://blocked.test/";
    ASSERT_TRUE(browser.send({{"type", "tab"}, {"url", blocked}}));
    ASSERT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium") == blocked; }));
    if (c.spoof) {
      const uint32_t own = static_cast<uint32_t>(getpid());
      const char name[] = "_NET_WM_PID";
      xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
          x.connection(), xcb_intern_atom(x.connection(), 0, sizeof name - 1, name), nullptr);
      ASSERT_NE(atom, nullptr);
      xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                          &own);
      free(atom);
      x.sync();
    }

    // The impostors: connections of this process, which the browser did not start.
    std::atomic<bool> stop{false};
    std::thread impostors([&] {
      const std::string hello = bridge::frame(json{{"type", "hello"}, {"browser", "chromium"}});
      const std::string allowed = bridge::frame(json{{"type", "tab"}, {"url", "https://allowed.test/"}});
      std::vector<int> fds;
      auto connectOne = [&] {
        const int fd = connectUnixSocket(bridge::socketPath());
        if (fd >= 0 && writeAll(fd, hello + allowed)) fds.push_back(fd);
      };
      for (int i = 0; i < c.chatty; ++i) connectOne();
      for (int tick = 0; !stop; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (tick % 4 == 0)
          for (int fd : fds) (void)writeAll(fd, allowed);
        if (c.newOneEveryQuarter && tick % 5 == 0) connectOne();
      }
      for (int fd : fds) ::close(fd);
    });
    // The browser's extension: every request to send the tab away is one redirect, answered as
    // not done so that the tab stays blocked and is asked about again.
    std::vector<Clock::time_point> redirects;
    std::thread extension([&] {
      while (!stop) {
        std::optional<json> open = browser.receiveType("open", 0.5);
        if (!open) continue;
        redirects.push_back(Clock::now());
        browser.send({{"type", "done"}, {"id", (*open)["id"]}, {"ok", false}});
      }
    });
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(9)) {
      if (browsers.activeTabUrl("chromium") == blocked)
        testing::ask(browsers, "chromium", "https://block.test/");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    stop = true;
    impostors.join();
    extension.join();
    browser.closeInput();
    ::kill(stand, SIGTERM);
    ::waitpid(stand, nullptr, 0);
    workspace.stop();
    ASSERT_FALSE(redirects.empty()) << "the blocked tab was never sent away";
    std::vector<Clock::time_point> times{start};
    times.insert(times.end(), redirects.begin(), redirects.end());
    times.push_back(Clock::now());
    double longest = 0;
    for (size_t i = 1; i < times.size(); ++i)
      longest = std::max(longest, std::chrono::duration<double>(times[i] - times[i - 1]).count());
    EXPECT_LT(longest, 3.0) << redirects.size() << " redirects";
  }
}

// The browser in front, run by the test above in a process of its own: a window of its X client
// takes the keyboard, then it runs the host on its two pipe ends until the host ends.
TEST(BridgeImpostorsChild, TheBrowserInFront) {
  const char* origin = std::getenv(kBrowserChild);
  if (!origin) GTEST_SKIP() << "run by BridgeImpostors as the browser in front";
  testing::XConnection x(std::getenv("DISPLAY"));
  ASSERT_TRUE(x.connected());
  xcb_connection_t* c = x.connection();
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 400, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  const char wmClass[] = "browser\0QuorvelBrowser";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                      wmClass);
  const uint32_t own = static_cast<uint32_t>(getpid());
  const char name[] = "_NET_WM_PID";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &own);
  free(atom);
  xcb_map_window(c, window);
  x.sync();
  x.focus(window);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, kBrowserHostIn, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, kBrowserHostOut, STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&files, kBrowserHostIn);
  posix_spawn_file_actions_addclose(&files, kBrowserHostOut);
  std::vector<std::string> argv{QUORVEL_BROWSER_HOST, origin};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t host = -1;
  ASSERT_EQ(posix_spawn(&host, args[0], &files, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  ::close(kBrowserHostIn);
  ::close(kBrowserHostOut);
  ::waitpid(host, nullptr, 0);
}

}  // namespace
}  // namespace linuxhost
