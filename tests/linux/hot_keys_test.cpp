// The global hot key against a real X server (the test's own Xvfb), pressed through XTest; and
// the sessions where nothing can be registered.
#include "platform/linux/hot_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/os/runloop.h"
#include "platform/ui/keys.h"
#include "tests/linux/executor_host.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

using Heard = std::vector<std::string>;
constexpr uint32_t kCommandControl = ui::CarbonModifier::command | ui::CarbonModifier::control;

class HotKeysTest : public ::testing::Test {
 protected:
  HotKeysTest() { os::Host::install(&host_); }
  ~HotKeysTest() override { os::Host::install(nullptr); }

  // A handler that notes "<name> down" and "<name> up".
  std::function<void(os::HotKeyEvent)> note(const std::string& name) {
    return [this, name](os::HotKeyEvent e) {
      heard.push_back(name + (e == os::HotKeyEvent::pressed ? " down" : " up"));
    };
  }
  // Runs the main loop until `count` events were heard, ten seconds at most.
  void hear(size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    os::TimerRef watch = os::Timer::scheduled(0.01, true, [&](os::Timer& t) {
      if (heard.size() < count && std::chrono::steady_clock::now() < until) return;
      t.invalidate();
      host_.threads().stopMain();
    });
    os::RunLoop::main().run();
  }

  testing::TempEnv env;
  Heard heard;

 private:
  linuxtest::ExecutorHost host_;
};

class X11HotKeysTest : public HotKeysTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.up()) << x.failure();
    env.set("DISPLAY", x.display());
    env.unset("WAYLAND_DISPLAY");
    env.unset("XDG_SESSION_TYPE");
  }
  testing::XServer x;
};

TEST_F(X11HotKeysTest, AGrabbedKeyIsHeardFromAnyClientWhateverTheLocksUntilItIsUnregistered) {
  SessionHotKeys keys;
  uint32_t k = keys.registerHotKey(ui::carbonKeyCode(ui::Key::k), kCommandControl, note("k"));
  ASSERT_NE(k, 0u);
  uint32_t j = keys.registerHotKey(ui::carbonKeyCode(ui::Key::j), ui::CarbonModifier::option, note("j"));
  ASSERT_NE(j, 0u);

  x.type(XK_k, {XK_Control_L, XK_Super_L});
  x.type(XK_k, {XK_Control_L});  // not the combination
  x.type(XK_k, {XK_Control_L, XK_Super_L, XK_Shift_L});
  x.type(XK_Num_Lock);
  x.type(XK_Caps_Lock);
  x.type(XK_k, {XK_Super_R, XK_Control_R});  // either hand's keys, locks on
  x.type(XK_j, {XK_Alt_L});
  hear(6);
  EXPECT_EQ(heard, (Heard{"k down", "k up", "k down", "k up", "j down", "j up"}));

  heard.clear();
  keys.unregisterHotKey(k);
  x.type(XK_k, {XK_Control_L, XK_Super_L});
  x.type(XK_j, {XK_Alt_L});  // events come in order: once j is heard, k would have been
  hear(2);
  EXPECT_EQ(heard, (Heard{"j down", "j up"}));
}

// A Wayland session whose Xwayland the program runs on: its grabs there hear the keys.
TEST_F(X11HotKeysTest, OnAWaylandSessionAProgramOnX11GrabsTheKeysOfItsXDisplay) {
  env.set("WAYLAND_DISPLAY", "wayland-0");
  env.set("XDG_SESSION_TYPE", "wayland");
  env.set("QT_QPA_PLATFORM", "xcb");
  SessionHotKeys keys;
  ASSERT_NE(keys.registerHotKey(ui::carbonKeyCode(ui::Key::k), kCommandControl, note("k")), 0u);
  x.type(XK_k, {XK_Control_L, XK_Super_L});
  hear(2);
  EXPECT_EQ(heard, (Heard{"k down", "k up"}));
}

TEST_F(X11HotKeysTest, AKeyHeldDownIsOnePressAndOneReleaseWhateverTheKeyboardRepeats) {
  SessionHotKeys keys;
  ASSERT_NE(keys.registerHotKey(ui::carbonKeyCode(ui::Key::k), kCommandControl, note("k")), 0u);
  ASSERT_NE(keys.registerHotKey(ui::carbonKeyCode(ui::Key::j), ui::CarbonModifier::option, note("j")), 0u);
  // Twice the server's repeat delay: it repeats the key meanwhile.
  x.press(XK_k, {XK_Control_L, XK_Super_L});
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  os::TimerRef wait = os::Timer::scheduled(0.05, true, [&](os::Timer& t) {
    if (std::chrono::steady_clock::now() < until) return;
    t.invalidate();
    x.release(XK_k, {XK_Control_L, XK_Super_L});
    x.type(XK_j, {XK_Alt_L});
  });
  hear(4);
  EXPECT_EQ(heard, (Heard{"k down", "k up", "j down", "j up"}));
}

TEST_F(X11HotKeysTest, ACombinationAnotherClientHoldsIsRefusedAndLeavesNothingGrabbed) {
  // Another client holds Super+Control+K, NumLock and CapsLock off only.
  const uint16_t superControl = XCB_MOD_MASK_4 | XCB_MOD_MASK_CONTROL;
  xcb_void_cookie_t held = xcb_grab_key_checked(x.connection(), 1, x.root(), superControl, x.keycode(XK_k),
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  ASSERT_EQ(xcb_request_check(x.connection(), held), nullptr);

  SessionHotKeys keys;
  EXPECT_EQ(keys.registerHotKey(ui::carbonKeyCode(ui::Key::k), kCommandControl, note("k")), 0u);
  // The lock combinations it did grab were let go: the other client can take them.
  xcb_void_cookie_t withLock =
      xcb_grab_key_checked(x.connection(), 1, x.root(), superControl | XCB_MOD_MASK_LOCK, x.keycode(XK_k),
                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  EXPECT_EQ(xcb_request_check(x.connection(), withLock), nullptr);
  // Another combination of the same key is free.
  EXPECT_NE(keys.registerHotKey(ui::carbonKeyCode(ui::Key::k), kCommandControl | ui::CarbonModifier::shift,
                                note("k")),
            0u);
  // fn has no X key.
  EXPECT_EQ(keys.registerHotKey(ui::carbonKeyCode(ui::Key::function), 0, note("fn")), 0u);
}

struct NoGrabCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> set;  // value nullptr: unset
  const char* said;
};

TEST_F(HotKeysTest, WithoutAnX11SessionNothingIsRegisteredAndThatIsSaidOnce) {
  const NoGrabCase cases[] = {
      {"Wayland",
       {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", nullptr}},
       "hot key: not registered: a Wayland session lets no program grab keys, and its desktop portal's "
       "global "
       "shortcuts are not used\n"},
      {"Wayland by session type",
       {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", "wayland"}},
       "hot key: not registered: a Wayland session lets no program grab keys, and its desktop portal's "
       "global "
       "shortcuts are not used\n"},
      {"no display",
       {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", "tty"}},
       "hot key: not registered: no X display ($DISPLAY is not set)\n"},
      {"a display that is not there",
       {{"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", "x11"}},
       "hot key: not registered: the X display cannot be opened\n"},
  };
  env.unset("QT_QPA_PLATFORM");  // the program on Wayland's own platform
  for (const NoGrabCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : c.set) {
      if (value)
        env.set(name, value);
      else
        env.unset(name);
    }
    SessionHotKeys keys;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(keys.registerHotKey(ui::carbonKeyCode(ui::Key::k), kCommandControl, note("k")), 0u);
    EXPECT_EQ(keys.registerHotKey(ui::carbonKeyCode(ui::Key::q), kCommandControl, note("q")), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
  }
}

}  // namespace
}  // namespace linuxhost
