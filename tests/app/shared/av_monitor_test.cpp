// The camera, microphone and display-sleep probes on the simulated machine, and the program's own
// display-sleep assertion.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shared/AVMonitor.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"

namespace {

using app::avmonitor;
using sim::MachineDevice;

// Makers are compared exactly: the camera case with "apple inc." expects no match.
const std::string kApple = "Apple Inc.";

// Gives a test its own simulated machine. Program state is global and outlives a test, so it is
// reset on both sides of the body.
class ProbeTest : public ::testing::Test {
 protected:
  // The reset comes before the log path is set, so that the path assigned here is the one in force
  // when the test body runs.
  ProbeTest() {
    app::resetProgramState();
    logPath_ = support::makeProgramFolder(host_) + "/Debug_Logs.txt";
    app::DebugLogsURL = logPath_;
  }
  // A destructor's body runs before the members are destroyed, so the reset still finds host_
  // alive.
  ~ProbeTest() override { app::resetProgramState(); }

  // Edits a copy of the current machine and hands it back whole. Fields the edit leaves alone keep
  // what an earlier call gave them, so a table of cases must set all the fields it varies.
  void change(const std::function<void(sim::Machine&)>& edit) {
    sim::Machine m = host_.machine();
    edit(m);
    host_.setMachine(m);
  }

  // Lines pile up over a test until clearEvents(), so an exact comparison also proves that earlier
  // probes wrote nothing.
  std::vector<std::string> console() const { return host_.consoleLines(); }

  // The debug log's texts without their time stamps.
  std::vector<std::string> log() {
    // Splits the file at newlines and drops what stands before the separator: "stamp  -  text"
    // gives "text". A missing file gives no lines, and a final newline adds no empty one.
    std::vector<std::string> out;
    std::string text = host_.files().contents(logPath_).value_or("");
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      // Without a closing newline end is npos. The length is then larger than what is left, and
      // substr stops at the end of the text.
      std::string line = text.substr(start, end - start);
      // The first separator is the cut, so a later one inside the message survives. The 5 skipped
      // below is its length: two spaces, a hyphen, two spaces. A line without it is kept whole.
      std::size_t cut = line.find("  -  ");
      out.push_back(cut == std::string::npos ? line : line.substr(cut + 5));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }

  sim::SimHost host_;
  std::string logPath_;
};

// --- camera -------------------------------------------------------------------------------------

// Only a running Apple camera counts, except where the host says every camera does (Linux: a
// node's maker is its USB manufacturer): there the first running one counts whoever made it. The
// maker and name of the one that counts go to the system log.
TEST_F(ProbeTest, OnlyARunningAppleCameraCountsUnlessEveryCameraDoes) {
  struct Case {
    const char* what;
    std::vector<MachineDevice> cameras;
    bool on;
    bool everyCameraCounts = false;
  };
  // A device's braces hold its object id, maker, name, data source, whether it is running and,
  // where given, whether its status query fails. In rows that expect true the counting camera must
  // stand last, because the check below reads its maker and name from back().
  const Case cases[] = {
      {"no camera", {}, false},
      {"Apple camera idle", {{1, kApple, "FaceTime HD Camera", {}, false}}, false},
      {"another maker's camera running", {{3, "Logitech", "C920", {}, true}}, false},
      {"a virtual camera running", {{4, "obs-project.com", "OBS Virtual Camera", {}, true}}, false},
      {"maker differs in case", {{1, "apple inc.", "FaceTime HD Camera", {}, true}}, false},
      {"Apple camera whose query fails", {{1, kApple, "FaceTime HD Camera", {}, true, true}}, false},
      {"Apple camera without an object id", {{0, kApple, "FaceTime HD Camera", {}, true}}, false},
      {"a foreign one running, then the Apple one",
       {{3, "Logitech", "C920", {}, true}, {1, kApple, "Studio Display Camera", {}, true}},
       true},
      {"every camera counts: none", {}, false, true},
      {"every camera counts: a USB one idle", {{0x80000000u, "Logitech", "C920", {}, false}}, false, true},
      {"every camera counts: a query that fails",
       {{0x80000000u, "Logitech", "C920", {}, true, true}},
       false,
       true},
      {"every camera counts: one without a maker running",
       {{0x80000002u, "", "Integrated Camera", {}, true}},
       true,
       true},
      {"every camera counts: an idle one, then a running one",
       {{0x80000000u, "Logitech", "C920", {}, false},
        {0x80000002u, "Chicony", "Integrated Camera", {}, true}},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both fields are written for each case, so nothing carries over from the one before.
    change([&](sim::Machine& m) {
      m.everyCameraCounts = c.everyCameraCounts;
      m.videoDevices = c.cameras;
    });
    // Empties the console too, so that the lines compared below come from this probe alone.
    host_.clearEvents();
    EXPECT_EQ(avmonitor()->isACameraOn(), c.on);
    if (c.on) {
      // Two lines are expected even when the maker is empty: the camera without one gives "" and
      // then "Integrated Camera".
      EXPECT_EQ(console(),
                (std::vector<std::string>{c.cameras.back().manufacturer, c.cameras.back().localizedName}));
    } else {
      EXPECT_TRUE(console().empty());
    }
  }
}

// Switches the camera on and off under the same monitor, so an answer remembered from an earlier
// call would fail here. The first probe must also stay silent, or the console would hold more than
// the two lines expected after the second.
TEST_F(ProbeTest, BuiltInCameraFollowsTheMachineAndIsAskedAfreshEveryTime) {
  EXPECT_FALSE(avmonitor()->isACameraOn());
  change([](sim::Machine& m) { m.cameraInUse = true; });
  EXPECT_TRUE(avmonitor()->isACameraOn());
  EXPECT_EQ(console(), (std::vector<std::string>{"Apple Inc.", "FaceTime HD Camera"}));
  change([](sim::Machine& m) { m.cameraInUse = false; });
  EXPECT_FALSE(avmonitor()->isACameraOn());
}

// --- microphone ---------------------------------------------------------------------------------

TEST_F(ProbeTest, BuiltInMicrophoneIsTheFirstAppleImicDeviceElseTheDefaultInput) {
  // Here mic is the id findBuiltInMic() should give, with 0 for none, and on is what isMicOn()
  // should say about that same device.
  struct Case {
    const char* what;
    std::vector<MachineDevice> inputs;
    std::optional<uint32_t> defaultInput;
    uint32_t mic;
    bool on;
  };
  // The two share id 7 and differ only in being in use, so a case's answer shows whether device 7
  // was the one asked.
  const MachineDevice usbIdle{7, "Blue", "Yeti", std::string("usb"), false};
  const MachineDevice usbInUse{7, "Blue", "Yeti", std::string("usb"), true};
  // The first device with both Apple as maker and "imic" as source decides. If its id is 0 the
  // search ends there: with ids 0, 5 and 7 listed and 7 the default, the answer is 7, which is
  // idle, although 5 is in use. The fallback is for a microphone that was not found, not for an
  // idle one: 5 idle beside 7 in use still reads as off. A default of 99 that matches no listed
  // device gives 0.
  const Case cases[] = {
      {"built-in microphone in use",
       {usbIdle, {5, kApple, "MacBook Pro Microphone", std::string("imic"), true}},
       7,
       5,
       true},
      {"built-in idle, the default input in use",
       {usbInUse, {5, kApple, "MacBook Pro Microphone", std::string("imic"), false}},
       7,
       5,
       false},
      {"Apple devices without imic: the default input",
       {{5, kApple, "Line In", std::string("emic"), false}, {6, kApple, "AirPods", {}, false}, usbInUse},
       7,
       7,
       true},
      {"imic of another maker: the default input",
       {{5, "Realtek", "Microphone", std::string("imic"), true}, usbIdle},
       7,
       7,
       false},
      {"Apple imic without an id falls back even when a later one matches",
       {{0, kApple, "Microphone", std::string("imic"), true},
        {5, kApple, "MacBook Pro Microphone", std::string("imic"), true},
        usbIdle},
       7,
       7,
       false},
      {"nothing passes and there is no default input", {usbInUse}, 99, 0, false},
      {"no audio device at all", {}, std::nullopt, 0, false},
      {"the built-in microphone's query fails",
       {{5, kApple, "MacBook Pro Microphone", std::string("imic"), true, true}},
       std::nullopt,
       5,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    change([&](sim::Machine& m) {
      m.audioDevices = c.inputs;
      m.defaultAudioInput = c.defaultInput;
    });
    EXPECT_EQ(avmonitor()->findBuiltInMic(), c.mic);
    EXPECT_EQ(avmonitor()->isMicOn(), c.on);
  }
}

// The camera and microphone probes are independent: a microphone in use turns no camera on, and
// unlike a counted camera it leaves no line in the console.
TEST_F(ProbeTest, BuiltInMicrophoneFollowsTheMachine) {
  EXPECT_FALSE(avmonitor()->isMicOn());
  change([](sim::Machine& m) { m.microphoneInUse = true; });
  EXPECT_TRUE(avmonitor()->isMicOn());
  EXPECT_FALSE(avmonitor()->isACameraOn());
  EXPECT_TRUE(console().empty());
}

// The failure value must stay distinct from 0, which means idle. It is not zero either, so a
// caller testing just for non-zero would take a failed query for a running device; the failing
// cases in the tables above expect false. Ids that belong to no device, 77 and 0 here, fail the
// same way.
TEST_F(ProbeTest, AFailedStatusQueryGivesAllOnes) {
  change([](sim::Machine& m) {
    m.videoDevices = std::vector<MachineDevice>{{1, kApple, "FaceTime HD Camera", {}, true, true}};
  });
  EXPECT_EQ(avmonitor()->getCameraStatus(1), app::kDeviceStatusQueryFailed);
  EXPECT_EQ(avmonitor()->getMicState(2), 0u);  // the built-in microphone, idle
  EXPECT_EQ(avmonitor()->getMicState(77), app::kDeviceStatusQueryFailed);
  EXPECT_EQ(avmonitor()->getCameraStatus(0), app::kDeviceStatusQueryFailed);
}

TEST_F(ProbeTest, TheMonitorIsMadeOnceAndAfreshAfterAReset) {
  // Holding the pointer keeps the old monitor alive past the reset, so the new one cannot be given
  // the same address and the last comparison is reliable.
  std::shared_ptr<app::AVMonitor> first = avmonitor();
  EXPECT_EQ(avmonitor(), first);
  app::resetProgramState();
  EXPECT_NE(avmonitor(), first);
}

// --- other processes' display-sleep assertions --------------------------------------------------

TEST_F(ProbeTest, OnlyAMeetingApplicationsPreventUserIdleDisplaySleepCounts) {
  struct Case {
    const char* what;
    std::vector<sim::MachineAssertion> assertions;
    bool on;
  };
  // An assertion's braces hold process name, type and process id. The name must match as a whole,
  // ignoring case: "ZOOM" counts, "zoomer" and "teams-for-linux-gpu" do not. Name and type must
  // meet in one assertion, though a process may hold others beside it.
  const Case cases[] = {
      {"none", {}, false},
      {"Zoom", {{"zoom.us", "PreventUserIdleDisplaySleep", 300}}, true},
      {"Teams under its short name, any case", {{"Teams", "PreventUserIdleDisplaySleep", 301}}, true},
      {"Teams under its long name", {{"Microsoft Teams", "PreventUserIdleDisplaySleep", 301}}, false},
      {"Zoom holding only another type", {{"zoom.us", "PreventUserIdleSystemSleep", 300}}, false},
      {"the same process with both types",
       {{"zoom.us", "PreventUserIdleSystemSleep", 300}, {"zoom.us", "PreventUserIdleDisplaySleep", 300}},
       true},
      {"another application keeping the display awake",
       {{"Keynote", "PreventUserIdleDisplaySleep", 302}},
       false},
      {"Zoom's Linux client", {{"zoom", "PreventUserIdleDisplaySleep", 310}}, true},
      {"the Linux Teams client", {{"teams-for-linux", "PreventUserIdleDisplaySleep", 311}}, true},
      {"Zoom's Linux client, upper case", {{"ZOOM", "PreventUserIdleDisplaySleep", 310}}, true},
      {"a name that only starts like Zoom's", {{"zoomer", "PreventUserIdleDisplaySleep", 312}}, false},
      {"a helper of the Linux Teams client",
       {{"teams-for-linux-gpu", "PreventUserIdleDisplaySleep", 313}},
       false},
      {"Zoom's Linux client holding only another type", {{"zoom", "PreventUserIdleSystemSleep", 310}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    change([&](sim::Machine& m) { m.assertions = c.assertions; });
    EXPECT_EQ(app::isPreventUserIdleDisplaySleepOn(), c.on);
  }
}

TEST_F(ProbeTest, DisplaySleepProbeLogsEachStep) {
  change([](sim::Machine& m) {
    // Keynote comes first so that the walk has to pass an application that does not count before
    // it reaches Zoom.
    m.assertions = {{"Keynote", "PreventUserIdleDisplaySleep", 302},
                    {"zoom.us", "PreventUserIdleDisplaySleep", 400}};
  });
  ASSERT_TRUE(app::isPreventUserIdleDisplaySleepOn());
  // The listing is keyed by process id as text, with a list of assertions under each. Two ids
  // therefore give two success lines in the log below, and the second one ends in true.
  const std::string dump =
      R"({"302":[{"AssertionTrueType":"PreventUserIdleDisplaySleep","Process Name":"Keynote"}],)"
      R"("400":[{"AssertionTrueType":"PreventUserIdleDisplaySleep","Process Name":"zoom.us"}]})";
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "is Prevent UserIdle Display SleepOn Called",
                       "is Prevent UserIdle Display SleepOn return " + dump,
                       "is Prevent UserIdle Display SleepOn success :- arr = dic?[key] as? NSArray",
                       "is Prevent UserIdle Display SleepOn success :- arr = dic?[key] as? NSArray",
                       "is Prevent UserIdle Display SleepOn return true",
                   }));
  std::vector<std::string> out = console();
  // Just the ends of the console output are pinned: the listing first and the name that matched
  // last. ASSERT stops the test here because front() on an empty vector is undefined.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), dump);
  EXPECT_EQ(out.back(), "zoom.us");
}

TEST_F(ProbeTest, AFailedAssertionListingIsNoMeeting) {
  // Zoom's assertion stays in place, so without the failure the answer would be true.
  change([](sim::Machine& m) {
    m.assertions = {{"zoom.us", "PreventUserIdleDisplaySleep", 300}};
    m.assertionListingFails = true;
  });
  EXPECT_FALSE(avmonitor()->getSystemAssertionDic().has_value());
  EXPECT_FALSE(app::isPreventUserIdleDisplaySleepOn());
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "is Prevent UserIdle Display SleepOn Called",
                       "is Prevent UserIdle Display SleepOn return nil",
                       "is Prevent UserIdle Display SleepOn return false because dic is nil",
                   }));
}

// A host that answers the assertion listing from the test and forwards everything else.
class ListingHost final : public os::Host {
 public:
  // The listing function is called anew for each query. The inner host is held by reference and
  // must outlive this one.
  ListingHost(sim::SimHost& inner, std::function<std::optional<os::Value>()> listing)
      : inner_(inner), power_(std::move(listing)) {
    // Done in the body, once power_ is built, so that whoever asks the installed host finds it
    // complete.
    os::Host::install(this);
  }
  // Puts the inner host back, not whichever was installed before, so these are used one after
  // another in blocks of their own and not nested.
  ~ListingHost() override { os::Host::install(&inner_); }

  // Forwarding the files and the console lets the fixture's log() and console() see what the
  // program writes while this host is installed.
  os::Executor& executor() override { return inner_.executor(); }
  os::Clock& clock() override { return inner_.clock(); }
  os::Console& console() override { return inner_.console(); }
  os::NotificationCenter& defaultCenter() override { return inner_.defaultCenter(); }
  os::NotificationCenter& workspaceCenter() override { return inner_.workspaceCenter(); }
  os::UserNotifications& userNotifications() override { return inner_.userNotifications(); }
  os::UserDefaults& defaults() override { return inner_.defaults(); }
  os::FileSystem& files() override { return inner_.files(); }
  const os::Folders& folders() const override { return inner_.folders(); }
  const os::Bundle& bundle() const override { return inner_.bundle(); }
  os::Processes& processes() override { return inner_.processes(); }
  os::Network& network() override { return inner_.network(); }
  os::Random& random() override { return inner_.random(); }
  os::Workspace& workspace() override { return inner_.workspace(); }
  os::Devices& devices() override { return inner_.devices(); }
  // The one service that is not forwarded.
  os::Power& power() override { return power_; }
  os::Browsers& browsers() override { return inner_.browsers(); }
  os::HotKeys& hotKeys() override { return inner_.hotKeys(); }
  os::LaunchAgents& launchAgents() override { return inner_.launchAgents(); }
  os::Sounds& sounds() override { return inner_.sounds(); }
  std::string loginName() const override { return inner_.loginName(); }
  std::string timeZoneId() const override { return inner_.timeZoneId(); }
  std::string localeId() const override { return inner_.localeId(); }
  std::string systemVersion() const override { return inner_.systemVersion(); }
  uint64_t heldModifierFlags() const override { return inner_.heldModifierFlags(); }
  void relaunch() override { inner_.relaunch(); }

 private:
  class Listing final : public os::Power {
   public:
    explicit Listing(std::function<std::optional<os::Value>()> f) : f_(std::move(f)) {}
    // Nothing is taken or counted here; 0 is also the id the program keeps when it holds no
    // assertion.
    uint32_t createAssertion(const std::string&, int, const std::string&) override { return 0; }
    void releaseAssertion(uint32_t) override {}
    std::optional<os::Value> assertionsByProcess() override { return f_(); }

   private:
    std::function<std::optional<os::Value>()> f_;
  };
  sim::SimHost& inner_;
  Listing power_;
};

// An absent argument leaves its key out, while a value of the wrong kind is stored as it is, so
// both sorts of malformed entry can be built.
os::Value assertion(std::optional<os::Value> type, std::optional<os::Value> process) {
  os::Value::Dict d;
  if (type) d["AssertionTrueType"] = *type;
  if (process) d["Process Name"] = *process;
  return os::Value::dict(std::move(d));
}

TEST_F(ProbeTest, MalformedListingsAreSkippedAndAThrowingPlatformIsNoMeeting) {
  const os::Value display = os::Value::string("PreventUserIdleDisplaySleep");
  const os::Value zoom = os::Value::string("zoom.us");
  // The dictionaries in the list each have one fault beside a part that would count, so neither
  // the right type nor Zoom's name is enough alone.
  const os::Value malformed = os::Value::dict({
      {"1", os::Value::string("not a list")},
      {"2", os::Value::array({os::Value::string("not a dictionary"), os::Value::integer(7),
                              assertion(os::Value::integer(1), zoom),  // a type that is no text
                              assertion(std::nullopt, zoom),           // no type
                              assertion(display, std::nullopt),        // no process name
                              assertion(display, os::Value::integer(5))})},
  });
  {
    // The block ends this host's life, which reinstates host_ before the next one is installed.
    ListingHost host(host_, [&] { return malformed; });
    EXPECT_FALSE(app::isPreventUserIdleDisplaySleepOn());
  }
  std::vector<std::string> lines = log();
  // The called line, the listing, one success line and the result. Key "1" holds no list and so
  // logs no success; key "2" does, although nothing in it counts.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "is Prevent UserIdle Display SleepOn success :- arr = dic?[key] as? NSArray");
  EXPECT_EQ(lines[3], "is Prevent UserIdle Display SleepOn return false");

  {
    // The return type is spelled out because a lambda that only throws is deduced as void and
    // would not convert to the listing's function type.
    ListingHost host(host_,
                     []() -> std::optional<os::Value> { throw std::runtime_error("no power service"); });
    EXPECT_FALSE(avmonitor()->getSystemAssertionDic().has_value());
    EXPECT_FALSE(app::isPreventUserIdleDisplaySleepOn());
  }
  {
    // An array in place of the dictionary ends in the same log line as a listing that failed.
    ListingHost host(host_, [] { return os::Value::array(); });  // not a dictionary
    EXPECT_FALSE(app::isPreventUserIdleDisplaySleepOn());
  }
  EXPECT_EQ(log().back(), "is Prevent UserIdle Display SleepOn return false because dic is nil");
}

// --- the program's own display-sleep assertion ---------------------------------------------------

TEST_F(ProbeTest, OwnAssertionIsListedAsDisplaySleepPreventionButNeverCounts) {
  app::createDisplaySleepAssertion();
  // The listing is kept in a variable because find() below returns a pointer, which must not
  // outlive what it points into.
  auto listing = avmonitor()->getSystemAssertionDic();
  ASSERT_TRUE(listing.has_value());
  const os::Value* own = listing->find(std::to_string(sim::SimHost::kOwnPid));
  ASSERT_NE(own, nullptr);
  // The type listed is the one that counts for a meeting application, though the assertion is
  // created as NoDisplaySleepAssertion. If it counted, the program would take its own running
  // timer for a meeting.
  EXPECT_EQ(*own, os::Value::array({assertion(os::Value::string("PreventUserIdleDisplaySleep"),
                                              os::Value::string(app::selfAppName()))}));
  EXPECT_FALSE(app::isPreventUserIdleDisplaySleepOn());
  app::releaseDisplaySleepAssertion();
}

TEST_F(ProbeTest, CreateAndReleaseKeepOneAssertionPerRunningTimer) {
  app::releaseDisplaySleepAssertion();  // none held: nothing to let go
  EXPECT_TRUE(host_.events().empty());

  app::createDisplaySleepAssertion();
  // Copied now because the next create overwrites the global id.
  const uint32_t first = app::assertionIDDisableSleep;
  EXPECT_NE(first, 0u);
  EXPECT_EQ(host_.ownAssertionCount(), 1u);

  // The assertion held is released before a new one is taken, so the count stays at 1 while the id
  // changes.
  app::createDisplaySleepAssertion();  // a start that finds a count still running
  EXPECT_NE(app::assertionIDDisableSleep, first);
  EXPECT_EQ(host_.ownAssertionCount(), 1u);

  app::releaseDisplaySleepAssertion();
  app::releaseDisplaySleepAssertion();  // the breathing exercise's end: none taken
  EXPECT_EQ(app::assertionIDDisableSleep, 0u);
  EXPECT_EQ(host_.ownAssertionCount(), 0u);

  std::vector<sim::Event> ops;
  // Other kinds of event may be recorded as well, so the platform's are picked out first.
  for (const auto& e : host_.events())
    if (e["event"] == "platform") ops.push_back(e);
  // Five calls give four operations: create, release of the first id, create, release. The release
  // at the start and the second one at the end find the id at 0 and do not reach the platform.
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0]["op"], "assertionCreate");
  EXPECT_EQ(ops[0]["type"], "NoDisplaySleepAssertion");
  EXPECT_EQ(ops[0]["name"], "Reason for activity");
  EXPECT_EQ(ops[1]["op"], "assertionRelease");
  EXPECT_EQ(ops[1]["id"], first);
  EXPECT_EQ(ops[2]["op"], "assertionCreate");
  EXPECT_EQ(ops[3]["op"], "assertionRelease");
}

}  // namespace
