// The workspace against real services: an X server of the test's own with windows of child
// processes, desktop entries and default handlers under scratch XDG folders, GLib launching them.
#include "platform/linux/workspace.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/focus/app_blocking.h"
#include "app/shared/application_names.h"
#include "platform/linux/linux_host.h"
#include "platform/os/notifications.h"
#include "platform/os/runloop.h"
#include "tests/linux/child_process.h"
#include "tests/linux/executor_host.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

// A child process that only waits: the owner of test windows.
class Sleeper : public testing::ChildProcess {
 public:
  // The program's name matters as well as its waiting: the desktop entry "sleeper" has Exec=sleep
  // 600, so a window that carries this child's pid can be matched to that entry by its program.
  Sleeper() : ChildProcess({"sleep", "600"}, "/dev/null") {}
};

// The executor host with the program's bundle, which the blocking rules ask for.
class BundleHost : public linuxtest::ExecutorHost {
 public:
  // Gives the same name and identifier as the fixture's own `bundle`, so code that asks the
  // installed host and the workspace that is handed `bundle` agree on which program this is.
  const os::Bundle& bundle() const override { return bundle_; }

 private:
  os::Bundle bundle_{"app.quorvel.Quorvel", "Quorvel"};
};

// Common ground of the tests: scratch XDG folders, an installed host whose main loop runUntil()
// drives, and the center and bundle that a test passes to its workspace. A test makes the
// workspace itself, after it has set the environment the workspace is to find.
class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest() {
    // Installed before a test body makes a workspace or a timer. The destructor's body uninstalls
    // it again before the members go, so the global pointer does not outlast host_.
    os::Host::install(&host_);
    bundle.name = "Quorvel";
    bundle.identifier = "app.quorvel.Quorvel";
    env.set("XDG_DATA_DIRS", env.path("system"));  // nothing of the machine's own
    // This variable selects desktop-specific mimeapps files and the OnlyShowIn and NotShowIn rules
    // of entries. Left set, it would make the results depend on the desktop the tests run under.
    env.unset("XDG_CURRENT_DESKTOP");
    // A Wayland session makes the workspace print a notice, which would upset the tests that
    // compare the whole of stderr.
    env.unset("WAYLAND_DISPLAY");
  }
  ~WorkspaceTest() override { os::Host::install(nullptr); }

  // Writes a desktop entry; `body` supplies the remaining keys, each line ended by a newline. An
  // id may hold a slash: "vendor/notes" becomes applications/vendor/notes.desktop, whose desktop
  // id is vendor-notes.
  void entry(const std::string& id, const std::string& body) {
    const std::string path = env.path("data/applications/" + id + ".desktop");
    // The parent of the full path, not just applications/, because an id with a slash needs its
    // subfolder too.
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the entry is complete on
    // disk when the function returns.
    std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << body;
  }
  std::string entryPath(const std::string& id) { return env.path("data/applications/" + id + ".desktop"); }
  // An executable script at a scratch path.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = env.path(name);
    // The temporary stream has to be closed before the script is run: Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // A file that does not exist yet gives an empty list, so callers can poll it while the launched
  // program is still on its way to writing.
  std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Runs the main loop until `done` holds, `seconds` at most.
  void runUntil(const std::function<bool()>& done, double seconds = 10) {
    // Measured on the steady clock, so a change of the system time neither shortens nor stretches
    // the wait.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    // The condition is checked from a repeating timer every 10 ms, on the loop that also delivers
    // what the test waits for. Running out of time is not reported here: the caller has to check
    // the result afterwards. With a condition that stays false this is a plain wait of `seconds`.
    os::TimerRef watch = os::Timer::scheduled(0.01, true, [&](os::Timer& t) {
      if (!done() && std::chrono::steady_clock::now() < until) return;
      // Invalidated before the loop stops: the callback refers to locals of this call, and a timer
      // left alive would fire in the next run of the loop, when they are gone.
      t.invalidate();
      host_.threads().stopMain();
    });
    os::RunLoop::main().run();
  }

  // Declared first, so the scratch environment is made before the host and the center and outlives
  // them.
  testing::TempEnv env;
  BundleHost host_;
  os::NotificationCenter center;
  os::Bundle bundle;
};

// Adds an X server for each test and two child processes to own windows. The test draws and sets
// properties through its own connection c(), while the workspace opens another from DISPLAY; the
// helpers therefore end with sync(), so that the workspace finds the change already made.
class X11WorkspaceTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    // Checked in SetUp and not in a constructor, because a fatal assertion here makes googletest
    // skip the test body.
    ASSERT_TRUE(x.up()) << x.failure();
    ASSERT_GT(a.pid(), 0) << "cannot start sleep";
    ASSERT_GT(b.pid(), 0) << "cannot start sleep";
    // Has to be set before a test starts its workspace, and before xmessage is run, since both
    // find the server through it.
    env.set("DISPLAY", x.display());
    // Exec names a program that is not the one the windows' process runs, so a window can reach
    // this entry by its class QuorvelProbe but not by its program.
    entry("org.quorvel.Probe", "Name=Probe Viewer\nExec=/bin/true\nStartupWMClass=QuorvelProbe\n");
    // The counterpart: no StartupWMClass, so a window of class "Unknown" reaches this entry
    // through the program of its process, sleep.
    entry("sleeper", "Name=Sleeper\nExec=sleep 600\n");
  }

  // The 0 asks the server to create the atom if it is not there yet, so the result is
  // XCB_ATOM_NONE just when no reply came. xcb hands over the reply, which the caller frees.
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c(), xcb_intern_atom(c(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t found = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return found;
  }
  // Writes 32-bit items of whichever type is given, so it serves for atoms and windows as well as
  // cardinals. The length passed on counts items, not bytes, and an earlier value is replaced
  // whole.
  void setCardinals(xcb_window_t w, const char* property, xcb_atom_t type, std::vector<uint32_t> values) {
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, w, atom(property), type, 32,
                        static_cast<uint32_t>(values.size()), values.data());
    sync();
  }
  // A mapped top-level window of process `pid` (0: it names none) with WM_CLASS instance/class.
  xcb_window_t window(int pid, const std::string& instance, const std::string& className) {
    // The window is created on the test's own connection whatever `pid` says: the pid is merely a
    // claim in a property. With pid 0 the X server can still tell that this test process made it.
    xcb_window_t w = xcb_generate_id(c());
    xcb_create_window(c(), XCB_COPY_FROM_PARENT, w, x.root(), 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (pid) setCardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<uint32_t>(pid)});
    if (!instance.empty() || !className.empty()) {
      // WM_CLASS is two strings, each ended by a zero byte, and the last zero counts: "probe" and
      // "QuorvelProbe" give 5 + 1 + 12 + 1 = 19 bytes. std::string keeps the inner zero, so size()
      // is right.
      const std::string value = instance + '\0' + className + '\0';
      xcb_change_property(c(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          static_cast<uint32_t>(value.size()), value.data());
    }
    // Mapped after its properties are set, so a client that reacts to the map finds the pid and
    // the class in place.
    xcb_map_window(c(), w);
    sync();
    return w;
  }
  // The tests unpack this with structured bindings, which go by position: a change in the order of
  // the members would silently swap the windows.
  struct Windows {
    xcb_window_t probe, probe2, other;
  };
  // Two windows of Probe Viewer's process and then one of Sleeper's.
  Windows probeTwiceAndSleeper() {
    // The order of creation is also the stacking order, bottom to top, as a new window is put
    // above its siblings.
    Windows w;
    w.probe = window(a.pid(), "probe", "QuorvelProbe");
    w.probe2 = window(a.pid(), "probe", "QuorvelProbe");
    w.other = window(b.pid(), "sleeper", "Sleeper");
    return w;
  }
  // Gives 255 when the server has no such window. That is none of the X map states (0 to 2), so a
  // window that is gone is not mistaken for an unmapped one.
  uint8_t mapState(xcb_window_t w) {
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), w), nullptr);
    uint8_t state = r ? r->map_state : uint8_t{255};
    free(r);
    return state;
  }
  // The server handles one client's requests in order, but promises no order between two clients.
  // Waiting for this reply is what lets the workspace's connection see what the test has just
  // sent.
  void sync() { free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr)); }
  xcb_connection_t* c() { return x.connection(); }
  // The window of WM_CLASS class `className` that another client maps within a few seconds.
  xcb_window_t mappedWindowOfClass(const std::string& className) {
    xcb_window_t found = XCB_WINDOW_NONE;
    // The result of the wait is dropped on purpose: after a timeout `found` is still
    // XCB_WINDOW_NONE, which the callers assert on.
    testing::eventually([&] { return (found = x.mappedWindowOfClass(className)) != XCB_WINDOW_NONE; });
    return found;
  }
  // A real X client that names no _NET_WM_PID and that no desktop entry knows.
  testing::ChildProcess xmessage() {
    // -name changes the instance part of WM_CLASS and leaves the class at "Xmessage", which the
    // tests search for. The caller has to keep the returned object for as long as it needs the
    // window.
    return testing::ChildProcess({"xmessage", "-name", "stray", "no entry"}, env.path("xmessage.log"));
  }

  // Declared before the children, so the server is destroyed after them.
  testing::XServer x;
  Sleeper a, b;
};

// Puts pid, name, entry path and identifier into one string, so that a single comparison covers
// them and a failure shows them together. A missing path or identifier becomes "-", as in "4321
// Xmessage - -".
std::string described(const std::optional<os::RunningApplication>& app) {
  if (!app) return "none";
  return std::to_string(app->pid) + " " + app->localizedName + " " + app->bundlePath.value_or("-") + " " +
         app->bundleIdentifier.value_or("-");
}

TEST_F(X11WorkspaceTest, TheFrontApplicationIsTheFocusedWindowsEntryUnlessTheWindowManagerNamesOne) {
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();
  const xcb_window_t probe = window(a.pid(), "probe", "QuorvelProbe");
  const xcb_window_t other = window(b.pid(), "unknown", "Unknown");  // its program is Sleeper's
  testing::ChildProcess stranger = xmessage();
  ASSERT_TRUE(stranger.started()) << "cannot start xmessage (package x11-utils)";
  const xcb_window_t stray = mappedWindowOfClass("Xmessage");
  ASSERT_NE(stray, XCB_WINDOW_NONE) << "xmessage put up no window";
  const std::string probeApp = std::to_string(a.pid()) + " Probe Viewer " + entryPath("org.quorvel.Probe") +
                               " org.quorvel.Probe.desktop";
  const std::string sleeperApp =
      std::to_string(b.pid()) + " Sleeper " + entryPath("sleeper") + " sleeper.desktop";

  EXPECT_EQ(described(workspace.frontmostApplication()), "none");  // the focus is on no window
  x.focus(probe);
  EXPECT_EQ(described(workspace.frontmostApplication()), probeApp);
  x.focus(other);
  EXPECT_EQ(described(workspace.frontmostApplication()), sleeperApp);
  // No pid on the window, no entry for it: the X server names its process, its class names it.
  x.focus(stray);
  EXPECT_EQ(described(workspace.frontmostApplication()), std::to_string(stranger.pid()) + " Xmessage - -");
  // value_or turns a missing application into an empty one, so the check fails in the ordinary way
  // instead of reading an empty optional.
  EXPECT_EQ(workspace.frontmostApplication().value_or(os::RunningApplication{}).programName, "Xmessage");
  // The desktop's own windows (its background, its panels) are no program to judge.
  const xcb_window_t desk = window(stranger.pid(), "desk", "Desk");
  // The window carries the same pid as the stray one, for which programName was set a moment ago;
  // here the window's type withholds it.
  setCardinals(desk, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
  x.focus(desk);
  EXPECT_EQ(described(workspace.frontmostApplication()), std::to_string(stranger.pid()) + " Desk - -");
  // The comparison just before has shown that an application is in front, so the missing
  // programName is its own and not that of the empty fallback.
  EXPECT_FALSE(workspace.frontmostApplication().value_or(os::RunningApplication{}).programName);
  x.focus(probe);
  EXPECT_FALSE(workspace.frontmostApplication().value_or(os::RunningApplication{}).programName)
      << "an application with an entry is named by its entry";

  // A window manager's word wins over the focus; its None is no application.
  setCardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {probe});
  EXPECT_EQ(described(workspace.frontmostApplication()), probeApp);
  // The X focus is still on probe, so the answer "none" can come from the property alone.
  setCardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {XCB_WINDOW_NONE});
  EXPECT_EQ(described(workspace.frontmostApplication()), "none");
}

TEST_F(X11WorkspaceTest, EveryChangeOfTheFrontApplicationIsPostedOnTheMainQueue) {
  std::vector<std::string> posted;
  // Registered before the workspace starts, so that the first change cannot slip by unheard.
  center.addObserver(
      os::notification_names::kDidActivateApplication, nullptr, [&](const os::Notification& n) {
        EXPECT_TRUE(host_.threads().isMainThread());
        const os::Value::Dict* info = n.userInfo.asDict();
        // A notification without a localizedName is how "nothing in front" arrives, and it is
        // recorded as "none".
        const os::Value* name = info && info->count("localizedName") ? &info->at("localizedName") : nullptr;
        posted.push_back(name && name->asString() ? *name->asString() : "none");
      });
  const auto [probe, probe2, other] = probeTwiceAndSleeper();
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();

  x.focus(probe);
  // Each change is waited for before the next is made; two changes in quick succession could
  // otherwise be seen as one.
  runUntil([&] { return posted.size() >= 1; });
  // Probe and probe2 share a pid. A post for this step would add a second "Probe Viewer" and break
  // the comparison of the list below.
  x.focus(probe2);  // the same application: nothing to say
  x.focus(other);
  runUntil([&] { return posted.size() >= 2; });
  // The focus stays on Sleeper's window from here on, so the last two posts are due to the window
  // manager's property.
  setCardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {probe});
  runUntil([&] { return posted.size() >= 3; });
  setCardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {XCB_WINDOW_NONE});
  runUntil([&] { return posted.size() >= 4; });
  EXPECT_EQ(posted, (std::vector<std::string>{"Probe Viewer", "Sleeper", "Probe Viewer", "none"}));

  workspace.stop();
  setCardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {other});
  // The loop has to run here: posts arrive on the main queue, and without it a late one would sit
  // there unnoticed.
  runUntil([] { return false; }, 0.5);  // nothing more comes
  EXPECT_EQ(posted.size(), 4u);
}

// The front going to another program's window, or to none, runs the hook; to this program's own
// window it does not.
TEST_F(X11WorkspaceTest, TheFrontLeavingThisProgramRunsItsHookOnTheMainQueue) {
  size_t posted = 0;
  center.addObserver(os::notification_names::kDidActivateApplication, nullptr,
                     [&](const os::Notification&) { ++posted; });
  const auto [probe, probe2, other] = probeTwiceAndSleeper();
  // getpid() makes this a window of the program itself, which is what separates it from those of
  // the two children.
  const xcb_window_t own = window(getpid(), "quorvel", "Quorvel");
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  std::vector<size_t> left;  // how many changes were posted when the hook ran
  workspace.setWhenFrontLeaves([&] {
    EXPECT_TRUE(host_.threads().isMainThread());
    // Storing the count of posts, not just the fact of a call, shows both which change ran the
    // hook and that the post came first.
    left.push_back(posted);
  });
  workspace.start();
  x.focus(own);
  runUntil([&] { return posted >= 1; });
  x.focus(probe);
  runUntil([&] { return posted >= 2; });
  x.focus(own);
  runUntil([&] { return posted >= 3; });
  setCardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {XCB_WINDOW_NONE});
  // Both conditions are needed: the hook follows the post, so stopping at the fourth post could
  // end the loop before the hook has run.
  runUntil([&] { return posted >= 4 && left.size() >= 2; });
  // The posts are own (1), probe (2), own (3), none (4). Leaving the program happens at 2 and at
  // 4; the first step, from nothing to its own window, does not count as leaving.
  EXPECT_EQ(left, (std::vector<size_t>{2, 4}));
}

// On a Wayland session its Xwayland shows only X11 clients: that is said once, at the start, and
// the workspace answers that it does not see every application (it does on an X11 session).
TEST_F(X11WorkspaceTest, OnAWaylandSessionItSaysOnceThatNativeApplicationsAreNotSeen) {
  env.unset("WAYLAND_DISPLAY");
  env.set("XDG_SESSION_TYPE", "x11");
  {
    LinuxWorkspace x11(host_.executor(), center, bundle);
    x11.start();
    EXPECT_TRUE(x11.seesEveryApplication());
  }
  // XDG_SESSION_TYPE still says x11 at this point, so WAYLAND_DISPLAY by itself is enough to make
  // it a Wayland session.
  env.set("WAYLAND_DISPLAY", "wayland-0");
  ::testing::internal::CaptureStderr();
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();
  // The second start has to stay silent: the comparison takes in the whole of stderr, so a
  // repeated notice would fail it.
  workspace.start();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quorvel: a Wayland session: only X11 applications (through Xwayland) are seen in front and "
            "hidden; native Wayland applications are never seen, so they are not hidden\n");
  EXPECT_FALSE(workspace.seesEveryApplication());
}

TEST_F(X11WorkspaceTest, RunningApplicationsAreTheClientWindowsByProcess) {
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();
  const xcb_window_t probe = window(a.pid(), "probe", "QuorvelProbe");
  const xcb_window_t other = window(b.pid(), "sleeper", "Sleeper");
  // A second window of a process already listed must not add an entry or move the first one up.
  window(a.pid(), "probe", "QuorvelProbe");
  window(0, "nothing", "Nothing");  // names no pid: the X server says this process made it
  auto names = [&] {
    std::vector<std::string> out;
    for (const os::RunningApplication& app : workspace.runningApplications())
      out.push_back(app.localizedName + (app.hidden ? " (hidden)" : ""));
    return out;
  };
  // The four windows belong to three processes. The last has the test's own pid and is listed
  // under the bundle's name, not under its class "Nothing".
  EXPECT_EQ(names(), (std::vector<std::string>{"Probe Viewer", "Sleeper", "Quorvel"}));  // bottom to top

  // A window manager's client list, with Sleeper's one window iconic.
  setCardinals(x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {other, probe});
  // By the X conventions WM_STATE has itself as its type and holds a state and an icon window; 3
  // is the iconic state. As this is Sleeper's sole window, the whole process counts as hidden.
  setCardinals(other, "WM_STATE", atom("WM_STATE"), {3, XCB_WINDOW_NONE});
  EXPECT_EQ(names(), (std::vector<std::string>{"Sleeper (hidden)", "Probe Viewer"}));
}

TEST_F(X11WorkspaceTest, WithoutAWindowManagerHidingUnmapsEveryWindowOfTheProcess) {
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();
  const auto [probe, probe2, other] = probeTwiceAndSleeper();
  x.focus(probe);
  ASSERT_EQ(workspace.frontmostApplication().value_or(os::RunningApplication{}).pid, a.pid());

  EXPECT_TRUE(workspace.hide(a.pid()));
  // Read at once, without eventually(): hide() must not return before the server has handled its
  // unmap requests.
  EXPECT_EQ(mapState(probe), XCB_MAP_STATE_UNMAPPED);
  EXPECT_EQ(mapState(probe2), XCB_MAP_STATE_UNMAPPED);
  EXPECT_EQ(mapState(other), XCB_MAP_STATE_VIEWABLE);
  // A pid that owns no window, and 0, which stands for no process, hide nothing and have to be
  // answered with false.
  EXPECT_FALSE(workspace.hide(a.pid() + 100000));
  EXPECT_FALSE(workspace.hide(0));
}

// A real client's window that names no pid and matches no entry, in front during a focus block
// that allows Probe Viewer alone: the block's rule hides it like any other application.
TEST_F(X11WorkspaceTest, AWindowWithoutAnEntryIsHiddenDuringABlock) {
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();
  testing::ChildProcess stranger = xmessage();
  ASSERT_TRUE(stranger.started()) << "cannot start xmessage (package x11-utils)";
  const xcb_window_t stray = mappedWindowOfClass("Xmessage");
  ASSERT_NE(stray, XCB_WINDOW_NONE) << "xmessage put up no window";
  const xcb_window_t probe = window(a.pid(), "probe", "QuorvelProbe");
  // The allowance names the path of the entry file, so a window without an entry has nothing that
  // could match it.
  const app::Allowances block{.allowAppsPath = {entryPath("org.quorvel.Probe")}};

  x.focus(stray);
  std::optional<os::RunningApplication> front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  std::optional<std::string> key = app::runningApplicationKey(*front);
  // Without an entry the key comes from the window's class, "Xmessage", in lower case.
  ASSERT_EQ(key, "xmessage");
  const app::FrontApplicationDecision decision =
      app::decideAtActivation(app::BlockingRow::focus, *key, block);
  EXPECT_TRUE(decision.hide);
  EXPECT_TRUE(decision.notify);
  EXPECT_EQ(app::runningApplicationName(*front), "Xmessage");
  ASSERT_TRUE(workspace.hide(front->pid));
  // The window belongs to another client here, so its state is polled for and not read just once.
  EXPECT_TRUE(testing::eventually([&] { return mapState(stray) == XCB_MAP_STATE_UNMAPPED; }));

  // The allowed one stays.
  x.focus(probe);
  front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_FALSE(
      app::decideAtActivation(app::BlockingRow::focus, *app::runningApplicationKey(*front), block).hide);
  // A notification names it as the desktop's menus do: by its entry's Name, not its file's.
  EXPECT_EQ(app::runningApplicationName(*front), "Probe Viewer");
}

TEST_F(X11WorkspaceTest, WithAWindowManagerHidingAsksItToIconifyEachWindow) {
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();
  const auto [probe, probe2, other] = probeTwiceAndSleeper();
  // Sleeper's window is placed between the two of the probe, so picking by process has to skip
  // over it and still reach the last one.
  setCardinals(x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {probe, other, probe2});
  // The test stands in for the window manager: it takes the root's structure requests.
  const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  // X lets one client at a time select this mask on a window and refuses a second with an error.
  // The checked request brings that error back here and not later among the events.
  xcb_generic_error_t* refused = xcb_request_check(
      c(), xcb_change_window_attributes_checked(c(), x.root(), XCB_CW_EVENT_MASK, &redirect));
  ASSERT_EQ(refused, nullptr) << "another client manages the test's X server";

  EXPECT_TRUE(workspace.hide(a.pid()));
  std::vector<xcb_window_t> asked;
  const xcb_atom_t changeState = atom("WM_CHANGE_STATE");
  EXPECT_TRUE(testing::eventually([&] {
    // Empties the whole queue at every attempt, since other events may stand before the messages;
    // xcb leaves it to the caller to free each one.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c())) {
      // The top bit marks an event sent by a client and not made by the server. A sent client
      // message arrives as 33 + 128 = 161, and the mask brings it back to 33.
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        // WM_CHANGE_STATE with 3, the iconic state, as its first item is the conventional request
        // to iconify the window named in the message.
        if (m->type == changeState && m->format == 32 && m->data.data32[0] == 3) asked.push_back(m->window);
      }
      free(e);
    }
    return asked.size() >= 2;
  }));
  // The requests follow the order of the client list, with Sleeper's window left out.
  EXPECT_EQ(asked, (std::vector<xcb_window_t>{probe, probe2}));
  EXPECT_EQ(mapState(probe), XCB_MAP_STATE_VIEWABLE);  // the window manager's to do
}

TEST_F(WorkspaceTest, WithoutADisplayNothingIsInFrontAndThatIsSaidOnce) {
  env.unset("DISPLAY");
  ::testing::internal::CaptureStderr();
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  workspace.start();
  workspace.start();
  EXPECT_FALSE(workspace.frontmostApplication());
  EXPECT_TRUE(workspace.runningApplications().empty());
  EXPECT_FALSE(workspace.hide(1));
  // Compares the whole output of two starts and three queries, so a message repeated by one of
  // them would show.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quorvel: no X display ($DISPLAY is not set): the application in front cannot be seen, so every "
            "application is allowed and none is hidden\n");

  env.set("DISPLAY", ":99999");
  ::testing::internal::CaptureStderr();
  LinuxWorkspace unreachable(host_.executor(), center, bundle);
  unreachable.start();
  EXPECT_FALSE(unreachable.frontmostApplication());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("the X display cannot be opened"),
            std::string::npos);
}

// Stands outside the fixture because the real LinuxHost takes the place of the test host. The test
// does not start a workspace itself: the change has to be heard once the instance lock is held.
TEST(HostWorkspaceTest, TheRunningInstanceHearsTheFrontApplicationChange) {
  testing::TempEnv env;
  testing::XServer x;
  ASSERT_TRUE(x.up()) << x.failure();
  env.set("DISPLAY", x.display());
  LinuxHost host("");
  os::Host::install(&host);
  int posted = 0;
  host.workspaceCenter().addObserver(os::notification_names::kDidActivateApplication, nullptr,
                                     [&](const os::Notification&) {
                                       ++posted;
                                       // The first post ends the loop, so a run that succeeds does
                                       // not wait for the time limit.
                                       host.threadExecutor().stopMain();
                                     });
  ASSERT_TRUE(host.acquireInstanceLock(0)) << host.instanceLockError();
  x.focus(x.coverScreen());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The way out when no post comes: after 10 seconds the loop is stopped, and the count of 0 fails
  // the check at the end.
  os::TimerRef limit = os::Timer::scheduled(0.05, true, [&](os::Timer&) {
    if (std::chrono::steady_clock::now() > until) host.threadExecutor().stopMain();
  });
  host.executor().mainRunLoop().run();
  // The callback refers to `until` and `host`, so the timer is ended before they go out of scope.
  limit->invalidate();
  EXPECT_EQ(posted, 1);
}

// What a habit names is looked up among the entries the workspace lists, by the one rule the
// blocking rules use too; only such an entry is started.
TEST_F(WorkspaceTest, ApplicationsAreLaunchedFromTheirDesktopEntryNeverAsACommand) {
  const std::string out = env.path("launched");
  // Appends its first argument as one line per run, so the file records which entries were
  // started, and in which order.
  const std::string recorder = script("recorder.sh", "printf '%s\\n' \"$1\" >> '" + out + "'\n");
  // The word after the script is fixed by the entry, so the line written tells which of the two
  // entries was launched even though they share a program.
  entry("org.quorvel.Recorder", "Name=Habit Recorder\nExec=" + recorder + " recorder\n");
  entry("vendor/notes", "Name=Notes\nExec=" + recorder + " notes\n");
  LinuxWorkspace workspace(host_.executor(), center, bundle);
  const std::vector<os::InstalledApplication> installed = workspace.installedApplications();

  struct Case {
    std::string name;
    std::string launched;  // what the entry's program says; "" nothing is started
  };
  // A name may be the entry's id, its Name or a path, with case, surrounding blanks and a .desktop
  // ending ignored. A path in another folder still finds the entry with the same file name. A
  // command line, or the path of the program itself, finds nothing.
  const Case cases[] = {
      {"org.quorvel.recorder", "recorder"},
      {"ORG.quorvel.Recorder", "recorder"},
      {"Habit RECORDER", "recorder"},
      {"org.quorvel.Recorder.DESKTOP", "recorder"},
      {entryPath("org.quorvel.Recorder"), "recorder"},
      {env.path("system/applications/org.quorvel.Recorder.desktop"), "recorder"},  // the same key elsewhere
      {"notes", "notes"},
      {"vendor-notes", "notes"},  // its id
      {" Notes ", "notes"},
      {"Slack", ""},
      {"/bin/sh -c 'touch " + env.path("touched") + "'", ""},
      {recorder, ""},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::optional<os::InstalledApplication> application = app::resolveApplication(c.name, installed);
    if (c.launched.empty()) {
      EXPECT_FALSE(application) << c.name;
      continue;
    }
    ASSERT_TRUE(application) << c.name;
    EXPECT_TRUE(workspace.launchApplication(application->path)) << c.name;
    expected.push_back(c.launched);
    // The program runs on its own after the launch returns. Waiting for its line before the next
    // launch keeps the lines in the order of the cases.
    EXPECT_TRUE(testing::eventually([&] { return lines(out).size() == expected.size(); })) << c.name;
  }
  EXPECT_EQ(lines(out), expected);

  // Whatever is not the path of a listed entry is refused, and said.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(workspace.launchApplication("Habit Recorder"));
  EXPECT_FALSE(workspace.launchApplication("/bin/sh -c 'touch " + env.path("touched") + "'"));
  EXPECT_FALSE(workspace.launchApplication(recorder));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("launch: \"Habit Recorder\" is no installed application"), std::string::npos) << said;
  // Three refusals, one line each.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
  EXPECT_FALSE(fs::exists(env.path("touched")));
  EXPECT_EQ(lines(out).size(), expected.size());
}

TEST(WebAddressTest, OnlyHttpAndHttpsAddressesAreOpened) {
  struct Case {
    std::string text;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"http://example.com/x?y=1#z", "http://example.com/x?y=1#z"},
      {"https://example.com", "https://example.com"},
      {"HTTPS://Example.com/A", "HTTPS://Example.com/A"},
      {"example.com/path?q=1", "https://example.com/path?q=1"},
      {"localhost:8080/x", "https://localhost:8080/x"},
      {"javascript:alert(1)", std::nullopt},
      {"JavaScript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"http://", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"https://example.com/\nx", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(webAddressToOpen(c.text), c.opened) << c.text;
}

TEST_F(WorkspaceTest, AddressesGoToTheDefaultHandlerOfTheirScheme) {
  // GLib reads the XDG folders once per process.
  ASSERT_EQ(std::string(g_get_user_config_dir()), env.path("config"))
      << "GLib read its folders earlier in this process; run this test in a process of its own (ctest does)";
  const std::string out = env.path("opened");
  const std::string browser = script("browser.sh", "printf '%s\\n' \"$1\" >> '" + out + "'\n");
  // GLib puts the address in the place of %u, so it reaches the script as its first argument.
  // MimeType declares the entry a handler of both schemes.
  entry("quorvel-test-browser", "Name=Test Browser\nExec=" + browser +
                                    " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  // Makes the test browser the default for both schemes, in the user's config folder that the
  // assertion above has shown GLib to be using.
  std::ofstream(env.path("config/mimeapps.list"))
      << "[Default Applications]\nx-scheme-handler/http=quorvel-test-browser.desktop\n"
         "x-scheme-handler/https=quorvel-test-browser.desktop\n";
  LinuxWorkspace workspace(host_.executor(), center, bundle);

  struct Case {
    std::string address;
    std::string opened;  // "" refused
  };
  const Case cases[] = {
      {"http://example.com/a", "http://example.com/a"},
      {"https://example.com/b", "https://example.com/b"},
      {"example.com/c", "https://example.com/c"},
      {"javascript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"", ""},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(workspace.openUrl(c.address), !c.opened.empty()) << c.address;
    // Fetched in every round before the `continue`: googletest allows one capture of stderr at a
    // time, and the next round begins another.
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (c.opened.empty()) {
      EXPECT_NE(said.find("is not an http or https address"), std::string::npos) << c.address;
      continue;
    }
    expected.push_back(c.opened);
    EXPECT_TRUE(testing::eventually([&] { return lines(out).size() == expected.size(); })) << c.address;
  }
  // Refused addresses add nothing to `expected`, so a line for one of them in the browser's record
  // would show up here.
  EXPECT_EQ(lines(out), expected);
}

}  // namespace
}  // namespace linuxhost
