// The launch agent's property list and its loading, the process runner, and the login item on
// the simulated machine's login-items list.
#include "app/shared/launch_agent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shared/login_item.h"
#include "app/shared/state.h"
#include "platform/os/files.h"
#include "platform/os/plist.h"
#include "platform/os/value.h"
#include "platform/sim/sim_host.h"

namespace {

using os::Value;

// An empty id is a real case, not a default: NoBundleIdTest passes "" to see which names the agent
// gets when the bundle has no identifier.
sim::MachineOptions withBundleId(const std::string& id) {
  sim::MachineOptions o;
  o.bundleIdentifier = id;
  return o;
}

// Keeps the platform events for one operation in log order, so index 0 is the earliest. The log
// grows until clearEvents(), so a test looping over cases has to clear it each time or the counts
// add up.
std::vector<sim::Event> operations(const sim::SimHost& host, const std::string& op) {
  std::vector<sim::Event> out;
  for (const auto& e : host.events())
    if (e["event"] == "platform" && e["op"] == op) out.push_back(e);
  return out;
}

class LaunchAgentTest : public ::testing::Test {
 protected:
  // The program state outlives a single test, so it is reset on both sides of each one. The host
  // is built before this body runs and destroyed after the destructor's body, so both resets
  // happen while the simulated machine exists.
  explicit LaunchAgentTest(sim::MachineOptions o = {}) : host_(std::move(o)) { app::resetProgramState(); }
  ~LaunchAgentTest() override { app::resetProgramState(); }

  std::string agentPath() const { return host_.folders().launchAgents + "/app.quorvel.Quorvel.plist"; }
  // The label is a parameter because it follows the file name, suffix included:
  // "app.quorvel.Quorvel.plist" normally, ".plist" without an identifier. The bundle path is read
  // from the host, so the expectation follows the simulated machine.
  Value expectedPlist(const std::string& label) const {
    return Value::dict(
        {{"Label", Value::string(label)},
         {"ProgramArguments",
          Value::array({Value::string("/usr/bin/open"), Value::string("-F"), Value::string("-g"),
                        Value::string(host_.bundle().path), Value::string("--args")})},
         {"KeepAlive", Value::boolean(true)}});
  }

  sim::SimHost host_;
};

TEST_F(LaunchAgentTest, WritesTheThreeEntriesAsXmlAndLoadsPersistently) {
  EXPECT_EQ(app::launchAgentPath(), agentPath());
  app::createLaunchAgent();

  auto bytes = host_.files().contents(agentPath());
  ASSERT_TRUE(bytes);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the file begins with the declaration.
  EXPECT_EQ(bytes->rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << *bytes;
  EXPECT_NE(bytes->find("<plist version=\"1.0\">"), std::string::npos);
  // Comparing the parsed value rather than the text leaves the XML's layout free to change.
  EXPECT_EQ(os::plistFromXml(*bytes), expectedPlist("app.quorvel.Quorvel.plist"));
  EXPECT_EQ(host_.consoleLines(), std::vector<std::string>{"file has been created!"});

  auto loads = operations(host_, "launchAgentLoad");
  // Fatal on purpose: the next lines index element 0, which is undefined on an empty vector.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]["path"], agentPath());
  EXPECT_EQ(loads[0]["persistent"], true);
  // Loaded through the host, not by running launchctl.
  EXPECT_TRUE(operations(host_, "processRun").empty());
}

TEST_F(LaunchAgentTest, AnOlderFileIsReplacedWhole) {
  // Another bundle path and foreign keys, as left by a moved application or another tool.
  Value stale = Value::dict({{"Label", Value::string("old")},
                             {"ProgramArguments", Value::array({Value::string("/Old/Place/Quorvel.app")})},
                             {"RunAtLoad", Value::boolean(true)},
                             {"KeepAlive", Value::boolean(false)}});
  ASSERT_TRUE(host_.files().writeFile(agentPath(), os::plistToXml(stale)));
  app::createLaunchAgent();
  auto bytes = host_.files().contents(agentPath());
  ASSERT_TRUE(bytes);
  // The comparison covers the whole dictionary. Merging into the old file would keep RunAtLoad and
  // fail here, as would a KeepAlive left at false.
  EXPECT_EQ(os::plistFromXml(*bytes), expectedPlist("app.quorvel.Quorvel.plist"));
  // Written atomically: no temporary file is left beside it.
  EXPECT_EQ(host_.files().contentsOfDirectory(host_.folders().launchAgents, false),
            std::vector<std::string>{"app.quorvel.Quorvel.plist"});
}

TEST_F(LaunchAgentTest, AFailedWriteKeepsWhatWasThereAndStillLoads) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
  };
  // Has to stand before the table, whose closures capture it by reference and run later, inside
  // the loop.
  const std::string folder = host_.folders().launchAgents;
  const Case cases[] = {
      // The file's place is taken by a folder: the rename over it fails.
      {"folder in the way", [&] { ASSERT_TRUE(host_.files().createDirectory(agentPath())); }},
      // The agents folder cannot be made: a file holds its name.
      {"no agents folder", [&] { ASSERT_TRUE(host_.files().writeFile(folder, "not a folder")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous case. After the first one the agents folder still exists with a folder
    // at the agent's path, and the second needs that folder's own name free for a plain file.
    host_.files().removeItem(folder);
    // Also empties the console lines; otherwise the second pass would see the failure message
    // twice.
    host_.clearEvents();
    // A failed ASSERT inside the closure returns from the closure only. The test is marked as
    // failed, but the rest of this pass still runs.
    c.breakIt();
    app::createLaunchAgent();
    EXPECT_EQ(host_.consoleLines(), std::vector<std::string>{"unable to create the file"});
    EXPECT_FALSE(host_.files().contents(agentPath()));
    // The load is requested whether or not the write succeeded, so a failed write must not turn
    // into an early return.
    EXPECT_EQ(operations(host_, "launchAgentLoad").size(), 1u);
  }
}

TEST_F(LaunchAgentTest, UnloadingIsPersistentAndKeepsTheFile) {
  app::createLaunchAgent();
  app::unloadLaunchAgent();
  auto unloads = operations(host_, "launchAgentUnload");
  ASSERT_EQ(unloads.size(), 1u);
  EXPECT_EQ(unloads[0]["path"], agentPath());
  EXPECT_EQ(unloads[0]["persistent"], true);
  // Unloading must not delete the property list.
  EXPECT_TRUE(host_.files().fileExists(agentPath()));
}

class NoBundleIdTest : public LaunchAgentTest {
 protected:
  // The identifier has to go through the base constructor, since the host takes its options when
  // it is built.
  NoBundleIdTest() : LaunchAgentTest(withBundleId("")) {}
};

TEST_F(NoBundleIdTest, TheFileAndLabelAreJustTheSuffix) {
  app::createLaunchAgent();
  // Folder, slash, empty identifier, suffix: the name shrinks to ".plist" and no substitute
  // identifier is put in.
  const std::string path = host_.folders().launchAgents + "/.plist";
  EXPECT_EQ(app::launchAgentPath(), path);
  auto bytes = host_.files().contents(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(os::plistFromXml(*bytes), expectedPlist(".plist"));
  // With no recorded load, at(0) throws and fails the test instead of reading past the end.
  EXPECT_EQ(operations(host_, "launchAgentLoad").at(0)["path"], path);
}

TEST_F(LaunchAgentTest, ShellReturnsTheOutputAndRunsNoShell) {
  struct Case {
    const char* name;
    os::Processes::Result result;
    std::string output;
  };
  // The result's fields are whether the process started, its exit status and its output. Status 5
  // still yields "partial", so callers cannot tell a failed command from the returned text. The
  // last case gives its length explicitly and expects bytes that are not valid UTF-8 to become an
  // empty string.
  const Case cases[] = {
      {"output", {true, 0, "loaded\n"}, "loaded\n"},
      {"failed status is not read", {true, 5, "partial"}, "partial"},
      {"not started", {false, -1, ""}, ""},
      {"not UTF-8", {true, 0, std::string("\xff\xfe", 2)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.clearEvents();
    host_.scriptProcess("/bin/launchctl", c.result);
    EXPECT_EQ(app::shell("/bin/launchctl", {"load", "-w", "/a path/x.plist"}), c.output);
    auto runs = operations(host_, "processRun");
    ASSERT_EQ(runs.size(), 1u);
    // The path with a space arrives as one argument. A shell command line would split it unless it
    // were quoted.
    EXPECT_EQ(runs[0]["argv"], (nlohmann::json{"/bin/launchctl", "load", "-w", "/a path/x.plist"}));
  }
}

// --- login items ---------------------------------------------------------------------------

using Paths = std::vector<std::optional<std::string>>;

class LoginItemTest : public LaunchAgentTest {
 protected:
  std::string bundle() const { return host_.bundle().path; }
};

TEST_F(LoginItemTest, AddingPutsTheBundleAtTheEndOnceOnly) {
  const std::string other = "/Applications/Other.app";
  struct Case {
    const char* name;
    // A nullopt entry is an item whose path cannot be resolved. It still takes up a position,
    // which is why adding after {other, nullopt} inserts at index 2.
    Paths before;
    Paths after;
    // Without a value, no insertion may happen at all.
    std::optional<int> insertedAt;
  };
  const Case cases[] = {
      {"empty list: the front", {}, {bundle()}, 0},
      {"after the last item", {other, std::nullopt}, {other, std::nullopt, bundle()}, 2},
      {"already there",
       {other, bundle(), "/Applications/Third.app"},
       {other, bundle(), "/Applications/Third.app"},
       std::nullopt},
      {"there, with a trailing slash, after an unresolvable item",
       {std::nullopt, bundle() + "/"},
       {std::nullopt, bundle() + "/"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.setLoginItemPaths(c.before);
    host_.clearEvents();
    app::LaunchOnStartup::setLaunchAtStartup(true);
    EXPECT_EQ(host_.loginItemPaths(), c.after);
    auto inserts = operations(host_, "loginItemInsert");
    if (c.insertedAt) {
      ASSERT_EQ(inserts.size(), 1u);
      EXPECT_EQ(inserts[0]["path"], bundle());
      EXPECT_EQ(inserts[0]["index"], *c.insertedAt);
    } else {
      EXPECT_TRUE(inserts.empty());
    }
    // A second start adds nothing more.
    app::LaunchOnStartup::setLaunchAtStartup(true);
    // The log is not cleared between the two calls, so an equal total means the second call
    // inserted nothing, whether the first inserted one item or none.
    EXPECT_EQ(operations(host_, "loginItemInsert").size(), inserts.size());
  }
}

TEST_F(LoginItemTest, WithTwoItemsOfTheBundleTheFirstIsFoundAndTheLastRemoved) {
  host_.setLoginItemPaths({std::nullopt, bundle(), "/Applications/Other.app", bundle()});
  // Taken before anything is removed, so the references found below can be compared with the
  // original items at positions 1 and 3.
  auto snapshot = host_.loginItems().snapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->size(), 4u);

  auto refs = app::LaunchOnStartup::itemReferencesInLoginItems();
  ASSERT_TRUE(refs);
  EXPECT_EQ(refs->existingReference, (*snapshot)[1]);
  EXPECT_EQ(refs->lastReference, (*snapshot)[3]);

  // Evaluating this also removes the item it returns, so it cannot serve as a plain query. Only
  // one item goes per call: the bundle's entry at position 1 survives.
  EXPECT_EQ(app::addLoginitem().itemRefInLoginItems(), (*snapshot)[3]);
  EXPECT_EQ(host_.loginItemPaths(), (Paths{std::nullopt, bundle(), "/Applications/Other.app"}));
  auto removes = operations(host_, "loginItemRemove");
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(removes[0]["index"], 3);
}

TEST_F(LoginItemTest, RemovingTakesTheLastOfTheBundlesItemsAndPrintsIt) {
  host_.setLoginItemPaths({bundle(), "/Applications/Other.app", bundle()});
  // Read beforehand, because the item is no longer in the list once the call returns.
  const std::string lastId = host_.loginItems().snapshot()->back().id;
  app::LaunchOnStartup::setLaunchAtStartup(false);
  EXPECT_EQ(host_.loginItemPaths(), (Paths{bundle(), "/Applications/Other.app"}));
  EXPECT_EQ(host_.consoleLines(), std::vector<std::string>{lastId});

  host_.setLoginItemPaths({"/Applications/Other.app", std::nullopt});
  host_.clearEvents();
  app::LaunchOnStartup::setLaunchAtStartup(false);
  EXPECT_EQ(host_.loginItemPaths(), (Paths{"/Applications/Other.app", std::nullopt}));
  // With no item of the bundle in the list, switching off leaves no event of any kind, not merely
  // no removal.
  EXPECT_TRUE(host_.events().empty());
  EXPECT_EQ(app::addLoginitem().itemRefInLoginItems(), std::nullopt);
}

TEST_F(LoginItemTest, AnUnreadableListIsLeftAlone) {
  host_.setLoginItemPaths({"/Applications/Other.app"});
  host_.setLoginItemsReadable(false);
  host_.clearEvents();
  // An unreadable list gives an empty optional, so callers must test it before using either
  // reference.
  EXPECT_FALSE(app::LaunchOnStartup::itemReferencesInLoginItems());
  // Adding without reading the list could duplicate an item that is already there, so neither
  // switching on nor switching off may touch it.
  app::LaunchOnStartup::setLaunchAtStartup(true);
  app::LaunchOnStartup::setLaunchAtStartup(false);
  EXPECT_EQ(app::addLoginitem().itemRefInLoginItems(), std::nullopt);
  EXPECT_TRUE(host_.events().empty());
  EXPECT_EQ(host_.loginItemPaths(), (Paths{"/Applications/Other.app"}));
}

}  // namespace
