// The hot-key service on the simulated machine: registration with the host, pause and resume,
// refusals, and which action an event reaches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/shared/HotKey.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/event.h"

namespace {

using app::HotKey;
namespace Controller = app::HotKeysController;
namespace Flag = ui::ModifierFlags;
using Heard = std::vector<std::string>;

constexpr uint32_t kCode = 40;      // k
constexpr uint32_t kMask = 0x1100;  // control + command
constexpr uint64_t kFlags = Flag::command | Flag::control;

class HotKeyTest : public ::testing::Test {
 protected:
  std::shared_ptr<HotKey> make(std::string name) {
    return HotKey::make(
        ui::Key::k, kFlags, [this, name] { heard.push_back(name + " down"); },
        [this, name] { heard.push_back(name + " up"); });
  }
  // Presses and releases control-command-K on the machine; false when nothing is registered.
  bool press() {
    bool any = host.pressHotKey(kCode, kMask);
    host.runUntilIdle();
    return any;
  }
  size_t registrations() const {
    size_t n = 0;
    for (const auto& e : host.events())
      if (e["event"] == "platform" && e["op"] == "hotKeyRegister") ++n;
    return n;
  }

  sim::SimHost host;
  Heard heard;
};

TEST_F(HotKeyTest, AHotKeyFiresFromCreationUntilPausedOrGoneAndAResumeTakesANewIdentifier) {
  std::shared_ptr<HotKey> key = make("reset");
  EXPECT_EQ(registrations(), 1u);
  ASSERT_TRUE(press());
  EXPECT_EQ(heard, (Heard{"reset down", "reset up"}));

  const std::optional<uint32_t> first = Controller::carbonHotKeyID(*key);
  ASSERT_TRUE(first);
  key->setPaused(false);  // registered already: nothing happens
  EXPECT_EQ(registrations(), 1u);
  EXPECT_EQ(Controller::carbonHotKeyID(*key), first);

  key->setPaused(true);
  EXPECT_FALSE(press());
  EXPECT_EQ(Controller::carbonHotKeyID(*key), std::nullopt);
  key->setPaused(true);  // every assignment acts; unregistering twice is harmless
  key->setPaused(false);
  EXPECT_EQ(registrations(), 2u);
  const std::optional<uint32_t> second = Controller::carbonHotKeyID(*key);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // An event still under way for the earlier registration finds no hot key.
  EXPECT_FALSE(Controller::handle(*first, os::HotKeyEvent::pressed));
  EXPECT_TRUE(Controller::handle(*second, os::HotKeyEvent::pressed));

  heard.clear();
  key.reset();
  EXPECT_FALSE(press());
  EXPECT_EQ(host.hotKeyCount(), 0u);
  EXPECT_FALSE(Controller::handle(*second, os::HotKeyEvent::pressed));
  EXPECT_TRUE(heard.empty());
}

TEST_F(HotKeyTest, ARefusedRegistrationStaysSilentlyInTheTableUntilItIsUnregistered) {
  host.refuseHotKeys(true);
  std::shared_ptr<HotKey> key = make("reset");
  EXPECT_FALSE(press());
  ASSERT_TRUE(Controller::carbonHotKeyID(*key));
  host.refuseHotKeys(false);
  key->setPaused(false);  // still in the table: not registered again
  EXPECT_EQ(registrations(), 1u);
  EXPECT_FALSE(press());

  key->setPaused(true);
  key->setPaused(false);
  EXPECT_EQ(registrations(), 2u);
  EXPECT_TRUE(press());
  EXPECT_EQ(heard, (Heard{"reset down", "reset up"}));
}

TEST_F(HotKeyTest, AnEventReachesOnlyTheActionOfItsKindOnAHotKeyThatIsNotPaused) {
  std::shared_ptr<HotKey> key = HotKey::make(ui::KeyCombo{kCode, kMask});
  const uint32_t id = *Controller::carbonHotKeyID(*key);
  EXPECT_FALSE(Controller::handle(id, os::HotKeyEvent::pressed));  // no actions yet
  key->keyUpHandler = [this] { heard.push_back("up"); };
  EXPECT_FALSE(Controller::handle(id, os::HotKeyEvent::pressed));
  EXPECT_TRUE(Controller::handle(id, os::HotKeyEvent::released));
  key->keyDownHandler = [this] { heard.push_back("down"); };
  EXPECT_TRUE(Controller::handle(id, os::HotKeyEvent::pressed));
  EXPECT_EQ(heard, (Heard{"up", "down"}));

  // Two hot keys of one combination both hear it, each through its own registration.
  std::shared_ptr<HotKey> other = make("other");
  heard.clear();
  EXPECT_TRUE(press());
  EXPECT_EQ(heard, (Heard{"down", "up", "other down", "other up"}));
}

// A process ended by exit() while an object of static storage, made before the table, still holds
// a hot key (the application when Qt ends the process): the hot key leaves the table in order.
TEST(HotKeyProcessEndTest, AHotKeyHeldByAStaticObjectLeavesTheTableWhenExitEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose table is not made yet
  EXPECT_EXIT(
      {
        static sim::SimHost* const host = new sim::SimHost;
        static const std::unique_ptr<std::shared_ptr<HotKey>> held =
            std::make_unique<std::shared_ptr<HotKey>>();
        *held = HotKey::make(ui::Key::k, kFlags, [] {});
        (void)host;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
