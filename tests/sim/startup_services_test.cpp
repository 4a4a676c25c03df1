// The simulated updater, crash reporter and login items as the start-up uses them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/os/runloop.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/application.h"

namespace {

// Keeps the log's own order, so an index into the result is the order in which the operations
// happened. The op is compared only once the event is known to be a platform one.
std::vector<sim::Event> operations(const sim::SimHost& host, const std::string& op) {
  std::vector<sim::Event> out;
  for (const auto& e : host.events())
    if (e["event"] == "platform" && e["op"] == op) out.push_back(e);
  return out;
}

// Registers the will-relaunch handler at did-finish; agrees to terminate only when told.
struct UpdatingProgram {
  // Kept here and not in the delegate: each Delegate made by program() holds a reference to this
  // one object, so the count goes on adding up across a relaunch.
  int relaunchNotices = 0;
  bool agree = true;
  struct Delegate : ui::ApplicationDelegate {
    explicit Delegate(UpdatingProgram& p) : program(p) {}
    void applicationDidFinishLaunching() override {
      os::Host::current().updater().setWillRelaunchHandler([this] { ++program.relaunchNotices; });
      os::Host::current().updater().checkInBackground();
      os::Host::current().crashReporter().start("https://key@reports.example.com/1", true);
    }
    bool applicationShouldTerminate() override { return program.agree; }
    UpdatingProgram& program;
  };
  ui::Program program() {
    return {[] {}, [this] { return std::make_shared<Delegate>(*this); }};
  }
};

TEST(SimUpdater, TheRelaunchCallbackComesFirstThenATerminationThatRelaunches) {
  sim::SimHost host;
  UpdatingProgram p;
  EXPECT_FALSE(host.triggerUpdaterRelaunch());  // no instance
  host.launch(p.program());
  // at(0) throws when no check was recorded, so a missing event fails the test and is not read out
  // of range.
  EXPECT_EQ(operations(host, "updateCheck").at(0)["userInitiated"], false);
  auto crash = operations(host, "crashReporterStart");
  ASSERT_EQ(crash.size(), 1u);
  EXPECT_EQ(crash[0]["endpoint"], "https://key@reports.example.com/1");
  EXPECT_EQ(crash[0]["debug"], true);

  // Refused: the instance runs on and no relaunch is left pending.
  p.agree = false;
  // True although the delegate is going to refuse: the result says that there was an instance to
  // notify, not that it agreed to end.
  ASSERT_TRUE(host.triggerUpdaterRelaunch());
  EXPECT_EQ(p.relaunchNotices, 0);  // on the main queue, not inline
  host.runUntilIdle();
  EXPECT_EQ(p.relaunchNotices, 1);
  EXPECT_TRUE(host.isProgramRunning());
  EXPECT_FALSE(host.relaunchRequested());

  p.agree = true;
  ASSERT_TRUE(host.triggerUpdaterRelaunch());
  // The agreed relaunch takes one simulated second: at 0.999 the old instance has ended and
  // nothing runs, and 0.001 later the second instance is up. The notice count is 2 because the
  // refused attempt was counted too.
  host.advance(0.999);
  EXPECT_EQ(p.relaunchNotices, 2);
  EXPECT_FALSE(host.isProgramRunning());
  host.advance(0.001);
  EXPECT_TRUE(host.isProgramRunning());
  EXPECT_EQ(host.instance(), 2);
}

TEST(SimLoginItems, InsertAfterAnItemOrAtTheFrontAndRemove) {
  sim::SimHost host;
  host.setLoginItemPaths({"/A.app", std::nullopt});
  os::LoginItems& items = host.loginItems();
  // Taken once and used for the rest of the test. A snapshot entry stands for an item and not for
  // a position: entry 1 is at index 3 by the time it is removed.
  auto snapshot = items.snapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->size(), 2u);
  EXPECT_EQ(items.resolve((*snapshot)[0]), "/A.app");
  EXPECT_EQ(items.resolve((*snapshot)[1]), std::nullopt);

  EXPECT_TRUE(items.insert("/B.app", (*snapshot)[0]));
  // With no item to follow, the new one goes to index 0 and pushes the others back, giving C, A, B
  // and the item without a path.
  EXPECT_TRUE(items.insert("/C.app", std::nullopt));
  using Paths = std::vector<std::optional<std::string>>;
  EXPECT_EQ(host.loginItemPaths(), (Paths{"/C.app", "/A.app", "/B.app", std::nullopt}));
  EXPECT_TRUE(items.remove((*snapshot)[1]));
  EXPECT_FALSE(items.remove((*snapshot)[1]));  // gone
  // A removed item can't serve as the place to insert after either. The refused calls change
  // nothing and record nothing, hence two inserts and one remove in the log below.
  EXPECT_FALSE(items.insert("/D.app", (*snapshot)[1]));
  EXPECT_EQ(host.loginItemPaths(), (Paths{"/C.app", "/A.app", "/B.app"}));

  auto inserts = operations(host, "loginItemInsert");
  ASSERT_EQ(inserts.size(), 2u);
  EXPECT_EQ(inserts[0]["index"], 1);
  EXPECT_EQ(inserts[1]["index"], 0);
  auto removes = operations(host, "loginItemRemove");
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(removes[0]["path"], nullptr);
  EXPECT_EQ(removes[0]["index"], 3);
}

}  // namespace
