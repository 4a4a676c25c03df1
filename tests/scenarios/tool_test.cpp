// quorvel-sim's library: scenario checking, the machine set up before the start, the program's
// files as events, alerts and open panels answered by later steps, where the transcript begins, the lines a
// scenario checks, and a byte-identical transcript.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "tests/scenarios/test_program.h"
#include "tools/quorvel-sim/file_events.h"
#include "tools/quorvel-sim/runner.h"

namespace {

using nlohmann::json;

// What one in-process run gave back: its exit status, transcript and error text. The status starts
// at -1, which is none of the exit statuses these tests expect (0, 2, 3 and 4), so an Outcome that
// was never filled in cannot pass for a finished run.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  // Parses the transcript afresh at each call and returns a copy, so a caller may keep or change
  // the lines. json::parse is the throwing form here: a line that is not JSON, an empty one
  // included, ends the test with an exception instead of being skipped.
  std::vector<json> lines() const {
    std::vector<json> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) v.push_back(json::parse(line));
    return v;
  }
  // Keeps the transcript's order, so index 0 is the earliest event of that name. Looking up
  // "event" on a non-const object adds a null member when there is none; null equals no name, so
  // such a line is passed over, and only the parsed copy is touched.
  std::vector<json> events(const std::string& name) const {
    std::vector<json> v;
    for (auto& e : lines())
      if (e["event"] == name) v.push_back(e);
    return v;
  }
};

// Runs a scenario given as JSON text and collects both streams. The options come by value: a test
// can pass one RunOptions to several runs, and this function moves from its own copy alone. Hooks
// that capture by reference still write to the test's locals, which is how values get out of a
// run.
Outcome runTool(const std::string& scenario, simtool::RunOptions options = {}) {
  std::ostringstream out, err;
  Outcome r;
  r.status = simtool::runScenarioText(scenario, out, err, std::move(options));
  r.out = out.str();
  r.err = err.str();
  return r;
}

// --- malformed scenarios ---------------------------------------------------------------------

TEST(ToolMalformed, EveryFaultIsExitTwoNamingWhereItIs) {
  // The message is a fragment to be found somewhere in the error text, not the whole of it. Many
  // begin with the path to the faulty member, such as steps[1].type, so a right complaint about
  // the wrong place fails too.
  struct Case {
    std::string scenario;
    const char* message;
  };
  // Some cases pin both sides of a rule: an answerPanel is refused with neither "path" nor
  // "cancel" and again with both. Indexes count from 0, so with a valid advance first and
  // {"sleep": -0.5} second the fault is at steps[1].
  const Case cases[] = {
      {R"({"start": "2024-01-01 08:00:00", "colour": 1})", R"(unknown key "colour")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"clik": "x"}]})", R"(steps[0]: unknown step "clik")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"advance": 1}, {"type": {"into": "a", "text": "b", "x": 1}}]})",
       R"(steps[1].type: unknown key "x")"},
      {R"({"start": "2024-01-01 08:00:00", "machine": {"frontApp": "/A.app"}})",
       R"(machine: unknown key "frontApp")"},
      {R"({"start": "2024-01-01 08:00:00", "machine": {"screens": [[0, 0, 9, 9]]}})",
       R"(machine: unknown key "screens")"},
      {R"({"start": "2024-01-01 08:00:00", "network": [{"url": "https://a", "error": "x", "status": 200}]})",
       "network[0]: a route with \"error\""},
      {R"({"start": "2024-01-01 08:00:00", "network": [{"url": "https://a", "header": "x"}]})",
       R"(network[0]: unknown key "header")"},
      {R"({"timeZone": "Mars/Olympus", "start": "2024-01-01 08:00:00"})", R"(timeZone: "Mars/Olympus")"},
      {R"({"steps": []})", R"("start" is required)"},
      {R"({"start": "2024-01-01T08:00:00"})", "start: \"2024-01-01T08:00:00\" is not a local time"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"advance": -1}]})",
       "steps[0].advance: must not be negative"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"advance": 1}, {"sleep": -0.5}]})",
       "steps[1].sleep: must not be negative"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"sleep": "an hour"}]})",
       "steps[0].sleep: must be a number"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"reboot": -60}]})",
       "steps[0].reboot: must not be negative"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"setClock": "yesterday"}]})",
       "steps[0].setClock: \"yesterday\" is not a local time"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"advance": 1, "click": "a"}]})",
       "steps[0]: a step is an object with one key"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"key": {"code": 1, "modifiers": ["hyper"]}}]})",
       R"(steps[0].key.modifiers[0]: "hyper")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerAlert": -1}]})",
       "steps[0].answerAlert: must be from 0"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerPanel": {}}]})",
       R"(steps[0].answerPanel: an answer has one of "path" and "cancel")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerPanel": {"path": "~/a", "cancel": true}}]})",
       R"(steps[0].answerPanel: an answer has one of "path" and "cancel")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerPanel": {"cancel": false}}]})",
       "steps[0].answerPanel.cancel: must be true"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerPanel": {"path": "/tmp/x"}}]})",
       R"(steps[0].answerPanel.path: a path begins with)"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerPanel": {"path": "~/a/../.."}}]})",
       "steps[0].answerPanel.path: the path must name"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerPanel": {"path": "~/a", "kind": "folder"}}]})",
       R"(steps[0].answerPanel: unknown key "kind")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"answerPanel": "~/a"}]})",
       "steps[0].answerPanel: must be an object"},
      {R"({"start": "2024-01-01 08:00:00", "files": {"~/": "x"}})", "files.~/: the path must name"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"close": 3}]})", "steps[0].close: must be a string"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"terminate": false}]})",
       R"(steps[0].terminate: must be true or "endSession")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"terminate": "logOut"}]})",
       R"(steps[0].terminate: must be true or "endSession")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"pagePosts": {"body": "x"}}]})",
       R"(steps[0].pagePosts: "name" is required)"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"pagePosts": {"name": "n", "body": 1, "frame": "x"}}]})",
       R"(steps[0].pagePosts: unknown key "frame")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"pageNavigates": {"url": "https://a", "isMainFrame": 1}}]})",
       "steps[0].pageNavigates.isMainFrame: must be"},
      {R"({"start": "2024-01-01 08:00:00", "scriptResults": [{"startsWith": "f(", "result": 1, "error": "x"}]})",
       R"(scriptResults[0]: an answer has at most one of "result" and "error")"},
      {R"({"start": "2024-01-01 08:00:00", "scriptResults": [{"result": 1}]})",
       R"(scriptResults[0]: "startsWith" is required)"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"statusItem": "rightClick"}]})",
       R"(steps[0].statusItem: must be "click")"},
      {R"({"start": "2024-01-01 08:00:00", "steps": [{"machine": {"runningApplications": [{"path": "/A.app"}]}}]})",
       R"(steps[0].machine.runningApplications[0]: "pid" is required)"},
      {R"({"start": "2024-01-01 08:00:00", "machine": {"installedApplications": [{"path": "/a.desktop"}]}})",
       R"(machine.installedApplications[0]: "name" is required)"},
      {R"({"start": "2024-01-01 08:00:00", "machine": {"runningApplications": [{"path": "/a", "pid": 1, "windowClass": 2}]}})",
       "machine.runningApplications[0].windowClass: must be"},
      {R"({"start": "2024-01-01 08:00:00", "screens": [[0, 0, 1920]]})",
       "screens[0]: must be [x, y, width, height]"},
      {R"({"start": "2024-01-01 08:00:00", "files": {"/etc/passwd": "x"}})",
       R"(files./etc/passwd: a path begins with)"},
      {R"({"start": "2024-01-01 08:00:00", "files": {"~/../outside": "x"}})",
       "files.~/../outside: the path must name"},
      {R"({"start": "2024-01-01 08:00:00", "settings": 5})", "settings: must be an object or a string"},
      {R"({"start": "2024-01-01 08:00:00", "defaults": {"n": {"int": "seven"}}})",
       "defaults.n: int: not an integer"},
      {R"({"start": "2024-01-01 08:00:00", "defaults": {"n": 7}})",
       "defaults.n: expected an object with one of"},
      {R"({"start": "2024-01-01 08:00:00", "defaults": {"d": {"date": "tomorrow"}}})", "defaults.d: "},
      {R"({"start": "2024-01-01 08:00:00", "record": "fromStart"})",
       R"(record: must be "fromLaunch" or "afterStartUp")"},
      {R"({"start": "2024-01-01 08:00:00", "expect": {"line": {"event": "log"}}})", "expect: must be a list"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"line": {"event": "log"}, "absent": {"event": "csv"}}]})",
       R"(expect[0]: an entry has one of "line", "absent" and "view")"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"anywhere": true}]})",
       R"(expect[0]: an entry has one of "line", "absent" and "view")"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"line": {"event": "log"}}, {"line": {}}]})",
       "expect[1].line: names no member"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"absent": "log"}]})",
       "expect[0].absent: must be an object"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"line": {"event": "log"}, "anywhere": true}]})",
       R"(expect[0]: "anywhere" goes with "absent")"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"absent": {"event": "log"}, "anywhere": 1}]})",
       "expect[0].anywhere: must be true or false"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"line": {"event": "log"}, "why": "x"}]})",
       R"(expect[0]: unknown key "why")"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"view": 3}]})", "expect[0].view: must be a string"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"view": "b", "hidden": "no"}]})",
       "expect[0].hidden: must be true or false"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"view": "b", "frame": [0, 0, 1]}]})",
       "expect[0].frame: must be [x, y, width, height]"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"view": "b", "absent": {"event": "log"}}]})",
       "expect[0].absent: must be true or false"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"view": "b", "absent": true, "anywhere": true}]})",
       R"(expect[0]: unknown key "anywhere")"},
      {R"({"start": "2024-01-01 08:00:00", "expect": [{"view": "b", "title": "Start"}]})",
       R"(expect[0]: unknown key "title")"},
      {R"([1, 2])", "a scenario is a JSON object"},
      {R"({"start": )", "not JSON"},
      {R"({"start": "2024-01-01 08:00:00", "files": )" + std::string(100000, '[') + std::string(100000, ']') +
           "}",
       "not JSON: nested deeper than 256 levels"},
  };
  // Nothing may reach the transcript of a malformed scenario, even when its first steps are valid
  // and the fault comes later. The last case nests 100000 brackets and must be turned down for its
  // depth, past the limit of 256, and not for some other fault.
  for (const auto& c : cases) {
    Outcome r = runTool(c.scenario);
    EXPECT_EQ(r.status, simtool::kExitMalformed) << c.scenario;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.scenario << "\n  said: " << r.err;
    EXPECT_EQ(r.out, "") << c.scenario;
  }
}

TEST(ToolMalformed, AnUnreadableFileIsExitTwo) {
  std::ostringstream out, err;
  EXPECT_EQ(simtool::runScenarioFile("/nonexistent/scenario.json", out, err), simtool::kExitMalformed);
  EXPECT_NE(err.str().find("cannot read /nonexistent/scenario.json"), std::string::npos);
  // A folder exists and on Linux a stream may even open it, but it cannot be read as a scenario,
  // so a successful open is not enough. Both calls share the streams: err still holds the first
  // message here, which is why only the status is compared.
  EXPECT_EQ(simtool::runScenarioFile(QUORVEL_SCENARIOS_DIR, out, err), simtool::kExitMalformed);
}

// --- the machine before the start --------------------------------------------------------------

TEST(ToolSetup, FilesLandInHomeAndTheApplicationSupportFolder) {
  std::string home, support;
  simtool::RunOptions options;
  // The hook runs when the scenario's files are in place and the program has not started, so it
  // sees the machine as the scenario describes it. The text "<missing>" keeps an absent file apart
  // from an empty one.
  options.beforeLaunch = [&](sim::SimHost& host) {
    home = host.files().contents(host.folders().home + "/notes/x.txt").value_or("<missing>");
    // "<appSupport>/" stands for the program's own folder inside the application support folder,
    // not for that folder itself: y.json must turn up under app.quorvel.Quorvel.
    support = host.files()
                  .contents(host.folders().applicationSupport + "/app.quorvel.Quorvel/y.json")
                  .value_or("<missing>");
  };
  Outcome r = runTool(R"({"start": "2024-01-01 08:00:00",
                  "files": {"~/notes/x.txt": "in home", "<appSupport>/y.json": "{\"a\": 1}"}})",
                      options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home, "in home");
  // The file gets the decoded JSON string: the backslashes that escape the quotes in the scenario
  // are gone, and the content is not parsed or reformatted although it happens to be JSON.
  EXPECT_EQ(support, R"({"a": 1})");
}

TEST(ToolSetup, DefaultsKeepTheirKindsAndDatesAreLocal) {
  // These stay nullopt until the hook reads them, so a key that was not stored compares unequal to
  // the value expected for it.
  std::optional<os::Value> b, i, r, s, d, data, a, dict;
  simtool::RunOptions options;
  // A program that does nothing of its own: what the tool reports is the test's alone.
  options.program = ui::Program{[] {}, [] { return std::make_shared<ui::ApplicationDelegate>(); }};
  options.beforeLaunch = [&](sim::SimHost& host) {
    b = host.defaults().object("b");
    i = host.defaults().object("i");
    r = host.defaults().object("r");
    s = host.defaults().object("s");
    d = host.defaults().object("d");
    data = host.defaults().object("data");
    a = host.defaults().object("a");
    dict = host.defaults().object("dict");
  };
  // The keys i, r and s all hold a one, and the declared kind is what tells the integer, the real
  // and the string apart. Inside "array" and "dict" no kind is named, so it follows from the JSON
  // literal: 1 is an integer, 1.5 a real, true a boolean.
  Outcome run1 = runTool(R"({"timeZone": "Asia/Tokyo", "start": "2024-01-01 08:00:00", "record": "fromLaunch",
                     "defaults": {"b": {"bool": true}, "i": {"int": 1}, "r": {"real": 1}, "s": {"string": "1"},
                                  "d": {"date": "2024-01-01 09:00:00"}, "data": {"data": "AAE="},
                                  "a": {"array": [1, 1.5, true, "x"]}, "dict": {"dict": {"k": false}}}})",
                         options);
  ASSERT_EQ(run1.status, 0) << run1.err;
  EXPECT_EQ(b, os::Value::boolean(true));
  EXPECT_EQ(i, os::Value::integer(1));
  EXPECT_EQ(r, os::Value::real(1));
  EXPECT_EQ(s, os::Value::string("1"));
  EXPECT_EQ(d, os::Value::date(os::Date::fromSeconds(1704067200)));  // 09:00 in Tokyo is 00:00 UTC
  // The length is passed because the first byte is zero: built from the literal alone, the string
  // would end there and be empty.
  EXPECT_EQ(data, os::Value::data(std::string("\x00\x01", 2)));
  EXPECT_EQ(a, os::Value::array({os::Value::integer(1), os::Value::real(1.5), os::Value::boolean(true),
                                 os::Value::string("x")}));
  EXPECT_EQ(dict, os::Value::dict({{"k", os::Value::boolean(false)}}));
  // Stored before the start: not the program's doing, so not in the transcript.
  EXPECT_TRUE(run1.events("defaults").empty());
}

TEST(ToolSetup, SettingsAreStoredAsTextUnderTheSelectedJsonKey) {
  struct Case {
    const char* settings;
    const char* stored;
  };
  // An object is stored as text, a string as the characters it holds, which lets a scenario start
  // from broken settings; the second case's inner quotes belong to the scenario's JSON and are not
  // stored. The first case needs a parse that keeps the order of members: nlohmann's plain json
  // sorts them and would give {"a":[true,"x"],"z":1}.
  const Case cases[] = {
      {R"({"z": 1, "a": [true, "x"]})", R"({"z":1,"a":[true,"x"]})"},  // compact, in the file's order
      {R"("{ not even JSON")", "{ not even JSON"},
  };
  for (const auto& c : cases) {
    std::optional<os::Value> stored;
    simtool::RunOptions options;
    options.beforeLaunch = [&](sim::SimHost& host) {
      // Read before the program has run, so this is the value the tool stored and not one the
      // program may have written since.
      stored = host.defaults().object("kUserdefaultsSelectedJson");
    };
    Outcome r =
        runTool(std::string(R"({"start": "2024-01-01 08:00:00", "settings": )") + c.settings + "}", options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored, os::Value::string(c.stored)) << c.settings;
  }
}

TEST(ToolSetup, TheMachineRunsNothingElseUnlessTheScenarioSaysSo) {
  // The hook copies the machine out because the host belongs to the run; the checks below work on
  // these copies after runTool() has returned.
  sim::Machine plain, named;
  simtool::RunOptions options;
  options.beforeLaunch = [&](sim::SimHost& host) { plain = host.machine(); };
  ASSERT_EQ(runTool(R"({"start": "2024-01-01 08:00:00"})", options).status, 0);
  EXPECT_EQ(plain.frontApplication, "");
  EXPECT_TRUE(plain.runningApplications.empty());
  EXPECT_FALSE(plain.microphoneInUse || plain.cameraInUse);

  options.beforeLaunch = [&](sim::SimHost& host) { named = host.machine(); };
  ASSERT_EQ(runTool(R"({"start": "2024-01-01 08:00:00",
                    "machine": {"frontApplication": "/Applications/Zoom.app", "microphoneInUse": true,
                                "runningApplications": [{"name": "Zoom", "path": "/Applications/Zoom.app", "pid": 77},
                                                        {"path": "/opt/game/run", "pid": 78, "windowClass": "Game"}],
                                "installedApplications": [{"name": "Notes", "path": "/a/notes.desktop"}],
                                "assertions": [{"process": "zoom", "type": "PreventUserIdleDisplaySleep"}],
                                "browsers": {"Safari": "https://example.com/"}}})",
                    options)
                .status,
            0);
  EXPECT_EQ(named.frontApplication, "/Applications/Zoom.app");
  ASSERT_EQ(named.runningApplications.size(), 2u);
  EXPECT_EQ(named.runningApplications[0].pid, 77);
  // This entry gives no name and is accepted: a running application must have its pid, while for
  // an installed one it is the name that is required, as the malformed cases show.
  EXPECT_EQ(named.runningApplications[1].windowClass, "Game");
  // InstalledApplication takes its path first and its name second, the other way round from the
  // order in the scenario's text.
  EXPECT_EQ(named.installedApplications,
            (std::vector<os::InstalledApplication>{{"/a/notes.desktop", "Notes"}}));
  EXPECT_TRUE(named.microphoneInUse);
  ASSERT_EQ(named.assertions.size(), 1u);
  EXPECT_EQ(named.browsers.at("Safari"), "https://example.com/");
}

TEST(ToolSetup, AScreenKeepsItsIdWhileItStaysConnected) {
  std::string why;
  // The first step keeps the screen at x 1440 (id 2), drops id 1 and connects a new screen, id 3.
  // The second drops both and brings back the first frame, which becomes id 4. The 4 proves two
  // rules at once: ids are not reused, and the screen that stayed did not take a new one, or the
  // last id would be 5.
  auto scenario = simtool::parseScenarioText(
      R"({"start": "2024-01-01 08:00:00", "screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]],
          "steps": [{"machine": {"screens": [[1440, 0, 1920, 1080], [-1280, 0, 1280, 1024]]}},
                    {"machine": {"screens": [[0, 0, 1440, 900]]}}]})",
      &why);
  ASSERT_TRUE(scenario) << why;
  std::ostringstream out;
  // The Runner is used directly because runTool() gives no access to the host afterwards, and the
  // screens have to be read both before and after the steps.
  simtool::Runner runner(std::move(*scenario), out);
  std::vector<ui::Screen> before, between;
  // prepare() sets the machine up without running a step, and run() then carries on from there.
  // The screens are copied in between because the steps change the machine's own list.
  ASSERT_TRUE(runner.prepare(&why)) << why;
  before = runner.host().machine().screens;
  ASSERT_EQ(runner.run(), 0) << out.str();
  std::vector<ui::Screen> after = runner.host().machine().screens;
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].id, 1);
  EXPECT_EQ(before[1].id, 2);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].id, 4);  // the first screen came back: a new connection (3 was the third one)
  EXPECT_EQ(after[0].frame, ui::Rect(0, 0, 1440, 900));
}

// --- the program's files as events -----------------------------------------------------------

TEST(ToolFiles, LogLinesAndStatisticsRowsBecomeEventsAsTheyAreWritten) {
  simtool::RunOptions options;
  // A program that does nothing of its own: what the tool reports is the test's alone.
  options.program = ui::Program{[] {}, [] { return std::make_shared<ui::ApplicationDelegate>(); }};
  // The hook writes in place of the program. The files are already watched when it runs, and
  // "record": "fromLaunch" in the scenario keeps these early events in the transcript.
  options.beforeLaunch = [](sim::SimHost& host) {
    os::FileSystem& files = host.files();
    std::string dir = host.folders().applicationSupport + "/" + host.bundle().identifier;
    std::string log = dir + "/Debug_Logs.txt";
    std::string csv = dir + "/qvrlStats.csv";
    files.createDirectory(dir);
    files.writeFile(log, "2024-01-01 08:00:00  -  first\n");
    // One append with two lines gives two events. The event's text is what follows the date and
    // the "  -  " separator, hence plain "second" and "third" below.
    files.appendToExistingFile(log, "2024-01-01 08:00:00  -  second\n2024-01-01 08:00:00  -  third\n");
    files.appendToExistingFile(log, "2024-01-01 08:00:00  -  four");  // unfinished until its line feed
    files.appendToExistingFile(log, "th\n");
    files.writeAtomically(csv, "date,what\n");  // a new file's header is no row
    // The file is written whole again, but its header was there before, so a single event follows,
    // for the row 2024-01-01,a.
    files.writeAtomically(csv, "date,what\n2024-01-01,a\n");
    // The line feed inside the quotes belongs to the field, and the CR LF after them ends the row.
    // The result is one event that keeps the quotes as written and drops the CR LF.
    files.appendToExistingFile(csv, "2024-01-01,\"two\nlines, \"\"quoted\"\"\"\r\n");
    files.writeAtomically(dir + "/other.csv", "x\ny\n");  // not the statistics file
  };
  Outcome r = runTool(R"({"start": "2024-01-01 08:00:00", "record": "fromLaunch"})", options);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> logs, rows;
  for (auto& e : r.events("log")) logs.push_back(e["text"]);
  for (auto& e : r.events("csv")) rows.push_back(e["row"]);
  EXPECT_EQ(logs, (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_EQ(rows, (std::vector<std::string>{"2024-01-01,a", "2024-01-01,\"two\nlines, \"\"quoted\"\"\""}));
}

TEST(ToolFiles, RewritesReportOnlyWhatFollowsTheOldContent) {
  using Change = os::FileSystem::Change;
  // For Created and Replaced, data is the whole new content of the file; for Appended it is just
  // the added piece, and for Removed it is empty. The added list is what apply() must return for
  // that one write.
  struct Write {
    Change change;
    const char* data;
    std::vector<std::string> added;
  };
  struct Case {
    const char* name;
    bool csv;
    const char* before;  // on disk when watching starts
    std::vector<Write> writes;
  };
  // In the trimmed log the old content is a, b, c and the new one b, c, d, e: the old tail b, c is
  // found at the head of the new content, so d and e are reported. After a removal the old content
  // no longer counts, and the first line of the new file is a header again: r9 is reported and h
  // is not.
  const Case cases[] = {
      {"rows present at the start count as seen",
       true,
       "h\nold\n",
       {{Change::Replaced, "h\nold\nnew\n", {"new"}}}},
      {"a trimmed log reports the lines after the kept tail",
       false,
       "a\nb\nc\n",
       {{Change::Replaced, "b\nc\nd\ne\n", {"d", "e"}}}},
      {"a changed last row is reported again",
       true,
       "h\nr1\nr2\n",
       {{Change::Replaced, "h\nr1\nr2 fixed\n", {"r2 fixed"}}}},
      {"a file created again starts with a header",
       true,
       "h\nr1\n",
       {{Change::Removed, "", {}}, {Change::Created, "h\nr9\n", {"r9"}}}},
      {"an empty file's first row is its header",
       true,
       "",
       {{Change::Appended, "h\n", {}}, {Change::Appended, "r1\n", {"r1"}}}},
      {"CR LF split across writes is one break",
       true,
       "h\n",
       {{Change::Appended, "r1\r", {}}, {Change::Appended, "\nr2\n", {"r1", "r2"}}}},
      {"a quoted line break waits for the closing quote",
       true,
       "h\n",
       {{Change::Appended, "\"a\n", {}}, {Change::Appended, "b\"\n", {"\"a\nb\""}}}},
      {"log text with quotes is plain text",
       false,
       "",
       {{Change::Created, "say \"hi\n", {"say \"hi"}}, {Change::Appended, "next\n", {"next"}}}},
  };
  for (const auto& c : cases) {
    // The flag picks how the text is read. As CSV the first line is a header and a quoted field
    // may hold line breaks; as a log each finished line is reported and quotes have no meaning.
    // reset() then gives the content that counts as already seen.
    simtool::TrackedFile file(c.csv);
    file.reset(c.before);
    // One TrackedFile takes the writes in order because unfinished text carries over. The piece
    // "r1\r" returns nothing, as a line feed may still follow, and the next piece "\nr2\n" returns
    // r1 and r2 together.
    for (const auto& w : c.writes)
      EXPECT_EQ(file.apply(w.change, w.data), w.added) << c.name << ": " << w.data;
  }
}

// --- steps -------------------------------------------------------------------------------------

TEST(ToolSteps, AnUnansweredAlertRunsTheFollowingStepsUntilOneAnswersIt) {
  simtool::RunOptions options;
  options.program = testprog::alertProgram();
  // The program waits in runModal() from 08:00:00, and the steps go on inside that call: the
  // advance moves the clock to 08:00:05, then the answer presses button 1, Cancel. Only then does
  // the program get to print its response.
  Outcome r = runTool(
      R"({"start": "2024-01-01 08:00:00", "record": "fromLaunch",
          "steps": [{"advance": 5}, {"answerAlert": 1}, {"advance": 1}]})",
      options);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = r.lines();
  ASSERT_GE(lines.size(), 4u) << r.out;
  // The program opens no window of its own, so this line is the alert's window.
  EXPECT_EQ(lines[1]["event"], "window");
  auto alert = r.events("alert");
  ASSERT_EQ(alert.size(), 1u);
  EXPECT_EQ(alert[0]["message"], "Really?");
  EXPECT_EQ(alert[0]["informative"], "It cannot be undone.");
  EXPECT_EQ(alert[0]["buttons"], json::array({"OK", "Cancel"}));
  EXPECT_EQ(alert[0]["t"], "2024-01-01 08:00:00.000");
  auto answer = r.events("alertAnswer");
  ASSERT_EQ(answer.size(), 1u);
  // The transcript gives the button's index, counted from 0. The program sees 1000 plus that
  // index, hence "answer 1001" further down.
  EXPECT_EQ(answer[0]["button"], 1);
  EXPECT_EQ(answer[0]["t"], "2024-01-01 08:00:05.000");  // the advance ran inside the alert
  auto said = r.events("stdout");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0]["text"], "answer 1001");
}

TEST(ToolSteps, AnAnswerGivenBeforeTheAlertIsUsedWhenItAppears) {
  simtool::RunOptions options;
  options.program = testprog::alertProgram();
  // The alert shows right after the launch, before any step: the queued answer is not there yet.
  Outcome late = runTool(R"({"start": "2024-01-01 08:00:00", "steps": [{"answerAlert": 0}]})", options);
  ASSERT_EQ(late.status, 0) << late.err;
  // Button 0 is OK, whose response is 1000. If the program had printed nothing, at(0) would throw
  // and fail the test instead of reading past the end.
  EXPECT_EQ(late.events("stdout").at(0)["text"], "answer 1000");
}

TEST(ToolSteps, StepsRunningOutBeforeAnAlertOrPanelIsAnsweredIsAnErrorAndExitThree) {
  struct Case {
    ui::Program program;
    const char* scenario;
    const char* step;
    const char* text;
  };
  // The second case has a step of the wrong kind: answerAlert does not answer a waiting panel, so
  // the steps run out just as they do with no answer at all. The panel's error names it by its
  // prompt, "Pick", and the alert's by its message.
  const Case cases[] = {
      {testprog::alertProgram(), R"({"start": "2024-01-01 08:00:00", "steps": [{"advance": 2}]})", "alert",
       "Really?"},
      {testprog::panelProgram(), R"({"start": "2024-01-01 08:00:00", "steps": [{"answerAlert": 0}]})",
       "panel", "no step answers the panel: Pick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    simtool::RunOptions options;
    options.program = c.program;
    Outcome r = runTool(c.scenario, options);
    EXPECT_EQ(r.status, simtool::kExitStepFailed);
    auto lines = r.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "error");
    // On this line "step" says what was left waiting, "alert" or "panel", and is not the key of
    // one of the scenario's steps.
    EXPECT_EQ(lines.back()["step"], c.step);
    EXPECT_NE(lines.back()["text"].get<std::string>().find(c.text), std::string::npos);
    // alertProgram prints when runModal() returns, and panelProgram prints "cancelled" for a panel
    // that was not accepted. An empty list therefore shows that running out of steps is not passed
    // off as an answer.
    EXPECT_TRUE(r.events("stdout").empty()) << "nothing is printed after the error";
  }
}

// An open panel answered from the steps: one that waits runs the following steps until one
// answers it, an answer given first is used by the next panel; "~/" and "<appSupport>/" name the
// machine's folders (the base alone: the folder itself); Cancel chooses nothing.
TEST(ToolSteps, PanelsAreAnsweredByTheirStepsAsTheExpectedTranscriptShows) {
  // The scenario sits in the tool subfolder because it needs panelProgram. The test that runs the
  // scenario files lists just the top folder, without descending, so it does not pick this one up
  // and run it without that program.
  const std::string dir = std::string(QUORVEL_SCENARIOS_DIR) + "/tool/";
  std::ostringstream out, err;
  simtool::RunOptions options;
  options.program = testprog::panelProgram();
  ASSERT_EQ(simtool::runScenarioFile(dir + "panel_answers.json", out, err, options), simtool::kExitOk)
      << err.str();
  std::ifstream expectedFile(dir + "panel_answers.expected.jsonl");
  std::vector<json> expected, actual;
  // Both sides are parsed line by line and compared as JSON, so spacing and the order of members
  // do not matter, while the number and order of lines do. An expected file that cannot be opened
  // gives an empty list, not an error of its own.
  for (std::string line; std::getline(expectedFile, line);) expected.push_back(json::parse(line));
  std::istringstream transcript(out.str());
  for (std::string line; std::getline(transcript, line);) actual.push_back(json::parse(line));
  EXPECT_EQ(actual, expected) << out.str();
}

TEST(ToolSteps, ClicksTypingKeysAndTheStatusItemReachTheProgram) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  // Both windows have a button titled "Save", and the click by title takes the front one; the back
  // one is reached by its identifier. Typing then prints through the field's change handler, and
  // key code 36, Return, presses the front window's OK button through its key equivalent.
  Outcome r = runTool(R"({"start": "2024-01-01 08:00:00", "steps": [
                    {"click": "Save"}, {"click": "backSave"},
                    {"type": {"into": "nameField", "text": "Ada"}}, {"key": {"code": 36}},
                    {"statusItem": "click"}, {"snapshot": true}]})",
                      options);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  std::vector<std::string> said;
  for (auto& e : r.events("stdout")) said.push_back(e["text"]);
  EXPECT_EQ(said, (std::vector<std::string>{"front save", "back save", "name: Ada", "ok", "status"}));
  auto snap = r.events("snapshot");
  ASSERT_EQ(snap.size(), 1u);
  auto& windows = snap[0]["windows"];
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]["window"], "FrontWc");
  EXPECT_EQ(windows[1]["window"], "BackWc");
  EXPECT_EQ(windows[0]["level"], 4);
  // The whole object is compared, so a member added to the snapshot's views has to be added here
  // as well.
  EXPECT_EQ(windows[0]["views"][0], json({{"id", "saveButton"},
                                          {"class", "Button"},
                                          {"text", "Save"},
                                          {"hidden", false},
                                          {"enabled", true}}));
}

// Tab and Shift-Tab walk the focus through what takes it (the disabled and the hidden buttons do
// not), wrapping round; Space presses the focused button.
TEST(ToolSteps, TabShiftTabAndSpaceWorkTheKeyboardFocus) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  // The stops in order are saveButton, okButton, Relaunch and nameField. Typing leaves the focus
  // on nameField, the last; Tab (48) wraps to saveButton and Space (49) presses it. Two Shift-Tabs
  // go back over nameField to Relaunch, three Tabs go on over nameField and saveButton to
  // okButton, and Space presses that. A wrong stop would show as another text or a relaunch.
  Outcome r = runTool(R"({"start": "2024-01-01 08:00:00", "steps": [
                    {"type": {"into": "nameField", "text": "Ada"}},
                    {"key": {"code": 48}}, {"key": {"code": 49}},
                    {"key": {"code": 48, "modifiers": ["shift"]}}, {"key": {"code": 48, "modifiers": ["shift"]}},
                    {"key": {"code": 48}}, {"key": {"code": 48}}, {"key": {"code": 48}}, {"key": {"code": 49}}]})",
                      options);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  std::vector<std::string> said;
  for (auto& e : r.events("stdout")) said.push_back(e["text"]);
  EXPECT_EQ(said, (std::vector<std::string>{"name: Ada", "front save", "ok"}));
}

// A window with a sheet takes clicks in its sheet alone; the sheet ends, unanswered, with its
// window.
TEST(ToolSteps, ASheetTakesItsWindowsClicksAndEndsWithTheWindow) {
  simtool::RunOptions options;
  options.program = testprog::sheetProgram();
  // beginSheetModal() does not wait as runModal() does, so this step runs in the ordinary way,
  // with the sheet up since the launch. The button itself is visible and enabled; the sheet on its
  // window is the one reason the click fails.
  Outcome blocked =
      runTool(R"({"start": "2024-01-01 08:00:00", "steps": [{"click": "behindSheet"}]})", options);
  EXPECT_EQ(blocked.status, simtool::kExitStepFailed);
  ASSERT_FALSE(blocked.lines().empty());
  EXPECT_EQ(
      blocked.lines().back()["text"],
      "\"behindSheet\" cannot be clicked: its window holds a sheet (alert), which alone takes the clicks");

  // A user's close is turned down as well while the sheet is up, and the step ends the run with
  // status 3 instead of being ignored.
  Outcome closing = runTool(R"({"start": "2024-01-01 08:00:00", "steps": [{"close": "SheetWc"}]})", options);
  EXPECT_EQ(closing.status, simtool::kExitStepFailed);
  ASSERT_FALSE(closing.lines().empty());
  EXPECT_EQ(closing.lines().back()["text"], "the window \"SheetWc\" holds a sheet (alert)");

  // An alert that is no sheet takes the clicks of every window while it waits.
  Outcome modal = runTool(R"({"start": "2024-01-01 08:00:00", "steps": [
                    {"answerAlert": 0}, {"click": "behindSheet"}, {"click": "behindSheet"}]})",
                          options);
  // The first step answers the sheet, which frees the window, so the first click gets through and
  // opens the modal alert. That alert waits for an answer, the second click runs inside the wait,
  // and it is the one that fails.
  EXPECT_EQ(modal.status, simtool::kExitStepFailed);
  ASSERT_FALSE(modal.lines().empty());
  EXPECT_EQ(modal.lines().back()["text"],
            "\"behindSheet\" cannot be clicked: the alert waiting for an answer takes the clicks");

  // The status item belongs to no window, so the sheet does not block it. Its action closes the
  // window from the program's side, which takes the sheet along: the transcript has "alertEnded"
  // and no "alertAnswer", and the sheet's callback still runs, with the abort response.
  Outcome ended = runTool(
      R"({"start": "2024-01-01 08:00:00", "steps": [{"statusItem": "click"}, {"advance": 1}]})", options);
  ASSERT_EQ(ended.status, 0) << ended.err << ended.out;
  ASSERT_EQ(ended.events("alertEnded").size(), 1u);
  EXPECT_EQ(ended.events("alertEnded")[0]["message"], "Sure?");
  EXPECT_TRUE(ended.events("alertAnswer").empty());
  ASSERT_EQ(ended.events("stdout").size(), 1u);
  EXPECT_EQ(ended.events("stdout")[0]["text"], "sheet " + std::to_string(ui::ModalResponse::abort));
}

TEST(ToolSteps, CloseIsAUsersCloseThatTheWindowMayRefuse) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  // The front window refuses the first close and allows the second; the back window has no say of
  // its own and closes at once. The fourth step then names a window that is no longer visible,
  // which stops the run with status 3.
  Outcome r = runTool(R"({"start": "2024-01-01 08:00:00", "steps": [
                    {"close": "FrontWc"}, {"close": "FrontWc"}, {"close": "BackWc"}, {"close": "FrontWc"}]})",
                      options);
  EXPECT_EQ(r.status, simtool::kExitStepFailed) << r.err << r.out;
  std::vector<std::string> said;
  for (auto& e : r.events("stdout")) said.push_back(e["text"]);
  EXPECT_EQ(said, (std::vector<std::string>{"may close? no", "may close? yes"}));
  // Hidden windows in the order they went. The refused close adds no entry, so FrontWc is here
  // once.
  std::vector<json> hidden;
  for (auto& e : r.events("window"))
    if (e["visible"] == false) hidden.push_back(e["window"]);
  EXPECT_EQ(hidden, (std::vector<json>{"FrontWc", "BackWc"}));
  auto lines = r.lines();
  ASSERT_FALSE(lines.empty());
  // The full line is compared, its time included: the steps before it take no virtual time, so the
  // clock still stands at the start.
  EXPECT_EQ(lines.back(), json({{"t", "2024-01-01 08:00:00.000"},
                                {"event", "error"},
                                {"step", "close"},
                                {"text", "no visible window \"FrontWc\""}}));
}

TEST(ToolSteps, AStepThatCannotBeDoneStopsTheRun) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  struct Case {
    const char* step;
    const char* text;
  };
  // The buttons "Delete", "Hidden" and "Only Back" have empty identifiers and are found by their
  // titles. The last case asks for one second before the start, the smallest step back that a time
  // in whole seconds can express.
  const Case cases[] = {
      {R"({"click": "Delete"})", "no visible, enabled control or menu item \"Delete\""},
      {R"({"click": "Hidden"})", "no visible, enabled control or menu item \"Hidden\""},
      {R"({"type": {"into": "saveButton", "text": "x"}})", "\"saveButton\" is a Button, not a text field"},
      {R"({"click": "coveredSave"})", "\"coveredSave\" cannot be clicked: the window FrontWc is in front"},
      {R"({"click": "Only Back"})", "\"Only Back\" cannot be clicked: it has no area"},
      {R"({"advanceTo": "2024-01-01 07:59:59"})", "2024-01-01 07:59:59 has passed"},
  };
  for (const auto& c : cases) {
    // A click that would work follows the failing step. Had the run gone on, the program would
    // have printed "front save", so the empty stdout below proves that it stopped.
    Outcome r = runTool(
        std::string(R"({"start": "2024-01-01 08:00:00", "steps": [)") + c.step + R"(, {"click": "Save"}]})",
        options);
    EXPECT_EQ(r.status, simtool::kExitStepFailed) << c.step;
    auto lines = r.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "error") << c.step;
    EXPECT_NE(lines.back()["text"].get<std::string>().find(c.text), std::string::npos) << lines.back();
    EXPECT_TRUE(r.events("stdout").empty()) << c.step << ": the later click ran";
  }
}

TEST(ToolSteps, ARelaunchStartsTheNextInstanceOneSecondLater) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  // The click makes the first instance ask for a relaunch and quit at 08:00:00. The second starts
  // at 08:00:01, within the advance, so that step is needed before the last click, which goes to
  // the new instance's own front window.
  Outcome r = runTool(
      R"({"start": "2024-01-01 08:00:00", "record": "fromLaunch",
          "steps": [{"click": "Relaunch"}, {"advance": 5}, {"click": "Save"}]})",
      options);
  ASSERT_EQ(r.status, 0) << r.out;
  auto launches = r.events("launch");
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1]["instance"], 2);
  EXPECT_EQ(launches[1]["t"], "2024-01-01 08:00:01.000");
  EXPECT_EQ(r.events("exit").at(0)["instance"], 1);
  EXPECT_EQ(r.events("stdout").back()["text"], "front save");
}

// The clock goes back (or on) at once; a timer armed before keeps its remaining time.
TEST(ToolSteps, SetClockMovesTheWallClockAndLeavesTimersAsTheyAre) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  // The timer is armed before the launch, so its ten seconds count from the scenario's start.
  options.beforeLaunch = [](sim::SimHost&) {
    os::performAfterDelay(10, [] { os::Host::current().console().print("ten seconds"); });
  };
  // After the first advance the timer has 6 of its 10 seconds left. The clock is set back to
  // 22:30:00 and the second advance lasts 6 seconds, so it fires at 22:30:06. Were it tied to the
  // wall time 09:00:10, it would not be due until the next morning.
  Outcome r = runTool(
      R"({"start": "2024-01-02 09:00:00", "record": "fromLaunch",
          "steps": [{"advance": 4}, {"setClock": "2024-01-01 22:30:00"}, {"advance": 6},
                    {"setClock": "2024-01-03 07:00:00"}, {"advance": 1}]})",
      options);
  ASSERT_EQ(r.status, 0) << r.err;
  auto clocks = r.events("clock");
  ASSERT_EQ(clocks.size(), 2u) << r.out;
  // A clock event carries the old time in "t" and the new one in "set"; lines after it are stamped
  // with the new clock.
  EXPECT_EQ(clocks[0]["t"], "2024-01-02 09:00:04.000");
  EXPECT_EQ(clocks[0]["set"], "2024-01-01 22:30:00.000");
  EXPECT_EQ(clocks[1]["t"], "2024-01-01 22:30:06.000");
  // Without this flag the loop would pass when the timer never fired, as no line would reach the
  // check inside it.
  bool fired = false;
  for (const json& line : r.events("stdout")) {
    if (line["text"] != "ten seconds") continue;
    fired = true;
    EXPECT_EQ(line["t"], "2024-01-01 22:30:06.000");
  }
  EXPECT_TRUE(fired) << r.out;
}

TEST(ToolSteps, ThePlatformsPathsPrintWithoutTheTemporaryRoot) {
  struct Delegate : ui::ApplicationDelegate {
    void applicationDidFinishLaunching() override {
      auto& host = os::Host::current();
      host.launchAgents().load(host.folders().launchAgents + "/app.quorvel.plist", true);
    }
  };
  simtool::RunOptions options;
  options.program = ui::Program{[] {}, [] { return std::make_shared<Delegate>(); }};
  Outcome r = runTool(R"({"start": "2024-01-01 08:00:00", "record": "fromLaunch"})", options);
  auto ops = r.events("platform");
  ASSERT_EQ(ops.size(), 1u);
  // The delegate passed the path as the host's folders give it. The transcript shows the fixed
  // home /Users/user in place of the temporary root, so the line does not depend on where a run
  // keeps its files.
  EXPECT_EQ(ops[0]["path"], "/Users/user/Library/LaunchAgents/app.quorvel.plist");
}

TEST(ToolSteps, TheStateProbeReportsChangesOnly) {
  // The probe returns views into the last element, and a push_back may move the strings, so a
  // returned pair is good only until the state changes. The list has to outlive the run.
  std::vector<std::pair<std::string, std::string>> states = {{"_MORNING_HABIT_", "_READY_"}};
  std::size_t calls = 0;
  simtool::RunOptions options;
  options.stateProbe = [&]() -> std::optional<std::pair<std::string_view, std::string_view>> {
    ++calls;
    return std::pair<std::string_view, std::string_view>(states.back().first, states.back().second);
  };
  options.beforeLaunch = [&](sim::SimHost&) {
    // Changes after the first minute: a main-run-loop timer flips the action.
    os::performAfterDelay(60, [&] { states.push_back({"_MORNING_HABIT_", "_RUNNING_"}); });
  };
  // The timer flips the state at 60 seconds, half way through a single advance of 120.
  Outcome r = runTool(
      R"({"start": "2024-01-01 08:00:00", "record": "fromLaunch", "steps": [{"advance": 120}]})", options);
  ASSERT_EQ(r.status, 0);
  auto changes = r.events("state");
  // One line for the first state and one for the change, however often the probe is asked. The
  // second carries 08:01:00, the moment of the change, not 08:02:00, when the step ends.
  ASSERT_EQ(changes.size(), 2u) << r.out;
  EXPECT_EQ(changes[0]["currentAction"], "_READY_");
  EXPECT_EQ(changes[1]["currentAction"], "_RUNNING_");
  EXPECT_EQ(changes[1]["t"], "2024-01-01 08:01:00.000");
  // Guards the result above: the probe was asked again after its first answer.
  EXPECT_GE(calls, 2u);
}

// --- where the transcript begins ---------------------------------------------------------------

TEST(ToolRecording, TheTranscriptBeginsOnceTheStartUpHasSettledUnlessItRecordsFromLaunch) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  // The same state all along: reported once, with the start-up, when that is recorded.
  options.stateProbe = [] {
    return std::optional<std::pair<std::string_view, std::string_view>>({"_NOTHING_", "_READY_"});
  };
  // The strings are spliced into the scenario's text, so the second brings its own trailing comma
  // and the empty one still leaves valid JSON. Both must give the same transcript: leaving
  // "record" out means "afterStartUp".
  for (const char* record : {"", R"("record": "afterStartUp",)"}) {
    Outcome r = runTool(
        std::string(R"({"start": "2024-01-01 08:00:00", )") + record + R"( "steps": [{"click": "Save"}]})",
        options);
    ASSERT_EQ(r.status, 0) << r.err;
    // This is the whole transcript, so no launch, window or state line may come before the click's
    // output. The state has not changed since the start-up and is therefore not reported later
    // either.
    EXPECT_EQ(
        r.lines(),
        std::vector<json>({{{"t", "2024-01-01 08:00:00.000"}, {"event", "stdout"}, {"text", "front save"}}}))
        << record;
  }
  Outcome all = runTool(
      R"({"start": "2024-01-01 08:00:00", "record": "fromLaunch", "steps": [{"click": "Save"}]})", options);
  ASSERT_EQ(all.status, 0) << all.err;
  auto lines = all.lines();
  ASSERT_GE(lines.size(), 4u) << all.out;
  EXPECT_EQ(lines.front()["event"], "launch");
  EXPECT_EQ(all.events("window").size(), 2u);
  EXPECT_EQ(all.events("state").size(), 1u);
  EXPECT_EQ(lines.back()["text"], "front save");
}

TEST(ToolRecording, AnAlertTheStartUpRaisedIsStartUpTheStepsThatAnswerItAreNot) {
  simtool::RunOptions options;
  options.program = testprog::alertProgram();
  // The alert goes up during the start-up and its wait is still open when the steps begin.
  // Recording starts with the steps all the same, inside that wait, so the answer is the first
  // line and the alert's own event is left out.
  Outcome r =
      runTool(R"({"start": "2024-01-01 08:00:00", "steps": [{"advance": 5}, {"answerAlert": 1}]})", options);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = r.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["event"], "alertAnswer") << r.out;
  EXPECT_EQ(lines[0]["t"], "2024-01-01 08:00:05.000");
  EXPECT_TRUE(r.events("alert").empty()) << r.out;
  EXPECT_EQ(r.events("stdout").at(0)["text"], "answer 1001");

  // No step to answer it: the error is printed all the same.
  Outcome stuck = runTool(R"({"start": "2024-01-01 08:00:00"})", options);
  EXPECT_EQ(stuck.status, simtool::kExitStepFailed);
  // Exactly one line: the error is written, but it does not bring the unrecorded start-up lines
  // with it.
  ASSERT_EQ(stuck.lines().size(), 1u) << stuck.out;
  EXPECT_EQ(stuck.lines()[0]["step"], "alert");
}

// --- the lines a scenario checks ----------------------------------------------------------------

TEST(ToolExpect, NamesWhatIsMissingOutOfOrderOrPresentThoughAbsent) {
  const std::vector<std::string> calm = {
      R"({"t":"08:00","event":"log","text":"a"})",
      R"({"t":"08:01","event":"csv","row":"r1"})",
      R"({"t":"08:02","event":"defaults","key":"k","value":{"date":"x","n":1}})",
      R"({"t":"08:03","event":"log","text":"b"})",
      R"({"t":"08:04","event":"csv","row":"r2"})",
  };
  std::vector<std::string> stopped = calm;
  stopped.push_back(R"({"t":"08:05","event":"error","step":"click","text":"no control"})");
  struct Case {
    const char* name;
    const char* expect;
    bool stopped;
    std::vector<std::string> problems;  // one text each problem holds
  };
  const Case cases[] = {
      {"named members only, nested objects in any key order, numbers by value",
       R"([{"line": {"event": "log", "text": "a"}}, {"line": {"value": {"n": 1.0, "date": "x"}}}, {"line": {"row": "r2"}}])",
       false,
       {}},
      {"missing, with the closest line of its event",
       R"([{"line": {"event": "csv", "row": "r3"}}])",
       false,
       {R"(expect[0] missing: {"event":"csv","row":"r3"}: no line has it; closest: transcript line 2, where "row" is "r1")"}},
      {"missing, with no line of its event",
       R"([{"line": {"text": "a"}}, {"line": {"event": "sound"}}])",
       false,
       {R"(expect[1] missing: {"event":"sound"}: no line after transcript line 1 (expect[0]) has it; no "sound" line follows)"}},
      {"out of order",
       R"([{"line": {"text": "b"}}, {"line": {"row": "r1"}}])",
       false,
       {"expect[1] out of order: {\"row\":\"r1\"}: no line after transcript line 4 (expect[0]) has it, but "
        "transcript "
        "line 2 before it does"}},
      {"one line does not stand for two entries",
       R"([{"line": {"text": "a"}}, {"line": {"text": "a"}}])",
       false,
       {"expect[1] out of order"}},
      {"absent between its neighbours",
       R"([{"line": {"text": "a"}}, {"absent": {"event": "csv"}}, {"line": {"text": "b"}}])",
       false,
       {R"(expect[1] present though absent: {"event":"csv"}: transcript line 2 has it: {"t":"08:01","event":"csv","row":"r1"})"}},
      {"absent only between its neighbours",
       R"([{"line": {"row": "r1"}}, {"absent": {"event": "csv"}}, {"line": {"text": "b"}}])",
       false,
       {}},
      {"absent after the last line runs to the end",
       R"([{"line": {"text": "b"}}, {"absent": {"event": "csv"}}])",
       false,
       {"expect[1] present though absent: {\"event\":\"csv\"}: transcript line 5"}},
      {"absent anywhere",
       R"([{"absent": {"row": "r2"}, "anywhere": true}, {"line": {"text": "b"}}])",
       false,
       {"expect[0] present though absent: {\"row\":\"r2\"}: transcript line 5"}},
      {"a run that stopped at an error no entry names",
       R"([{"line": {"text": "a"}}])",
       true,
       {"the run stopped at an error no entry names: transcript line 6"}},
      {"a run expected to stop at an error",
       R"([{"line": {"text": "a"}}, {"line": {"event": "error"}}])",
       true,
       {}},
  };
  for (const auto& c : cases) {
    std::string why;
    auto scenario = simtool::parseScenarioText(
        std::string(R"({"start": "2024-01-01 08:00:00", "expect": )") + c.expect + "}", &why);
    // Both are checked before the dereference below: the parse may fail, and a scenario need not
    // have a list.
    ASSERT_TRUE(scenario && scenario->expect) << c.name << ": " << why;
    std::vector<std::string> problems =
        simtool::unmetExpectations(*scenario->expect, c.stopped ? stopped : calm);
    // An ASSERT, because the loop below indexes c.problems by the problems found; with unequal
    // counts it could read past the end.
    ASSERT_EQ(problems.size(), c.problems.size()) << c.name << testing::PrintToString(problems);
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << c.name << "\n  said: " << problems[i];
  }
}

TEST(ToolExpect, AViewEntryProbesOneViewOfASnapshot) {
  // Neighbouring literals join into one string, so this makes six lines: logs on 1, 3 and 6 and
  // snapshots on 2, 4 and 5. The first snapshot holds the identifier lblTitle twice, and the
  // second has it in the window cover alone.
  const std::vector<std::string> transcript = {
      R"({"t":"08:00","event":"log","text":"a"})",
      R"({"t":"08:01","event":"snapshot","windows":[{"window":"main","frame":[0,0,800,600],"level":21,"views":[)"
      R"({"id":"lblTitle","class":"TextField","text":"1. Stretch","hidden":false,"enabled":true},)"
      R"({"id":"lblTitle","class":"TextField","text":"2. Water","hidden":false,"enabled":true},)"
      R"({"id":"btnStart","class":"Button","text":"Start","hidden":true,"enabled":true}]}]})",
      R"({"t":"08:02","event":"log","text":"b"})",
      R"({"t":"08:03","event":"snapshot","windows":[{"window":"main","frame":[0,0,800,600],"level":21,"views":[)"
      R"({"id":"btnStart","class":"Button","text":"Start","hidden":false,"enabled":false}]},)"
      R"({"window":"cover","frame":[800,0,800,600],"level":14,"views":[)"
      R"({"id":"lblTitle","class":"TextField","text":"Quorvel","hidden":false,"enabled":true}]}]})",
      R"({"t":"08:04","event":"snapshot","windows":[{"window":"main","frame":[0,0,800,600],"level":21,"views":[)"
      R"({"id":"btnStart","class":"Button","text":"Start","hidden":false,"enabled":true}]}]})",
      R"({"t":"08:05","event":"log","text":"c"})",
  };
  struct Case {
    const char* name;
    const char* expect;
    std::vector<std::string> problems;  // one text each problem holds
  };
  const Case cases[] = {
      {"any view of the identifier, in the first snapshot after the previous one where it holds",
       R"([{"view": "lblTitle", "class": "TextField", "text": "2. Water"}, {"line": {"text": "b"}},
           {"view": "btnStart", "hidden": false, "enabled": true, "frame": [0, 0, 800.0, 600]}])",
       {}},
      {"the window's members pick the window",
       R"([{"view": "lblTitle", "window": "cover", "level": 14}, {"line": {"t": "08:05"}}])",
       {}},
      {"missing, with the nearest snapshot and what differs there",
       R"([{"view": "btnStart", "text": "Begin", "hidden": false}])",
       {R"(expect[0] missing: {"view":"btnStart","text":"Begin","hidden":false}: no snapshot has it; )"
        R"(closest: transcript line 4, which has view "btnStart" in window "main", where "text" is "Start")"}},
      {"missing in a window",
       R"([{"view": "lblTitle", "text": "Quorvel", "window": "menu"}])",
       {R"(closest: transcript line 4, which has view "lblTitle" in window "cover", where "window" is "cover")"}},
      {"entries in a row hold in one snapshot together",
       R"([{"view": "btnStart", "hidden": false, "enabled": true}, {"view": "lblTitle", "window": "cover"}])",
       {R"(expect[0] missing: {"view":"btnStart","hidden":false,"enabled":true}: no snapshot has expect[0] )"
        R"(to expect[1] together; closest: transcript line 4, which has view "btnStart" in window "main", where )"
        R"("enabled" is false)"}},
      {"after a snapshot line entry, they probe its line and no later one",
       R"([{"line": {"t": "08:03", "event": "snapshot"}}, {"view": "btnStart", "hidden": false},
           {"view": "btnStart", "enabled": true}])",
       {R"(expect[2] missing: {"view":"btnStart","enabled":true}: the snapshot at transcript line 4 (expect[0]) )"
        R"(has view "btnStart" in window "main", where "enabled" is false)"}},
      {"a view its snapshot lacks",
       R"([{"line": {"t": "08:04", "event": "snapshot"}}, {"view": "btnAbort"}])",
       {R"(expect[1] missing: {"view":"btnAbort"}: the snapshot at transcript line 5 (expect[0]) has no view "btnAbort")"}},
      {"not probed when their snapshot line is missing",
       R"([{"line": {"t": "09:00", "event": "snapshot"}}, {"view": "btnStart"}])",
       {"expect[0] missing",
        R"(expect[1] not probed: {"view":"btnStart"}: expect[0] found no snapshot line)"}},
      {"absent: the snapshot holds no such view",
       R"([{"line": {"t": "08:04", "event": "snapshot"}}, {"view": "lblTitle", "absent": true},
           {"view": "btnStart", "hidden": true, "absent": true}])",
       {}},
      {"absent, yet there",
       R"([{"line": {"t": "08:03", "event": "snapshot"}}, {"view": "lblTitle", "window": "cover", "absent": true}])",
       {R"(expect[1] present though absent: {"view":"lblTitle","window":"cover","absent":true}: the snapshot at )"
        R"(transcript line 4 (expect[0]) has it, view "lblTitle" in window "cover": {"class":"TextField")"}},
      {"absent entries pick the snapshot too",
       R"([{"view": "btnStart", "hidden": false}, {"view": "lblTitle", "absent": true}, {"absent": {"event": "log"}},
           {"line": {"text": "c"}}])",
       {}},
      {"the snapshot found is matched: a neighbour, and the next entries look after it",
       R"([{"view": "lblTitle", "text": "1. Stretch"}, {"absent": {"event": "log"}}, {"view": "btnStart", "enabled": true},
           {"line": {"text": "b"}}])",
       {R"(expect[1] present though absent: {"event":"log"}: transcript line 3)", "expect[3] out of order"}},
      {"out of order",
       R"([{"line": {"text": "c"}}, {"view": "btnStart"}])",
       {R"(expect[1] out of order: {"view":"btnStart"}: no snapshot after transcript line 6 (expect[0]) has it, )"
        R"(but transcript line 2 before it does)"}},
      {"no snapshot follows",
       R"([{"line": {"text": "c"}}, {"view": "btnZ"}])",
       {R"(expect[1] missing: {"view":"btnZ"}: no snapshot after transcript line 6 (expect[0]) has it; )"
        R"(no "snapshot" line follows)"}},
  };
  for (const auto& c : cases) {
    std::string why;
    auto scenario = simtool::parseScenarioText(
        std::string(R"({"start": "2024-01-01 08:00:00", "expect": )") + c.expect + "}", &why);
    ASSERT_TRUE(scenario && scenario->expect) << c.name << ": " << why;
    std::vector<std::string> problems = simtool::unmetExpectations(*scenario->expect, transcript);
    // One cause can give two problems: when the 09:00 snapshot line is not found, the view entry
    // after it is reported as not probed, and the case lists both.
    ASSERT_EQ(problems.size(), c.problems.size()) << c.name << testing::PrintToString(problems);
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << c.name << "\n  said: " << problems[i];
  }
}

TEST(ToolExpect, AnUnmetListIsExitFourWithTheProblemsAndTheWholeTranscript) {
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  // Left open after "expect", so each run below adds its own list and the closing brace.
  const char* base = R"({"start": "2024-01-01 08:00:00", "steps": [{"click": "Save"}], "expect": )";
  Outcome met =
      runTool(std::string(base) + R"([{"line": {"event": "stdout", "text": "front save"}}]})", options);
  EXPECT_EQ(met.status, simtool::kExitOk) << met.err;
  EXPECT_EQ(met.err, "");

  // The entry asks for the back window's text while the click by title presses the front one, so
  // the run itself succeeds and the list alone is unmet.
  Outcome unmet =
      runTool(std::string(base) + R"([{"line": {"event": "stdout", "text": "back save"}}]})", options);
  EXPECT_EQ(unmet.status, simtool::kExitUnmet);
  EXPECT_NE(unmet.err.find("does not meet the scenario's \"expect\""), std::string::npos) << unmet.err;
  EXPECT_NE(unmet.err.find(R"(expect[0] missing: {"event":"stdout","text":"back save"})"), std::string::npos)
      << unmet.err;
  // The transcript is written although the list is unmet, so the real output can be read beside
  // the problems.
  EXPECT_EQ(unmet.events("stdout").at(0)["text"], "front save");
}

TEST(ToolTranscript, TheSameScenarioGivesTheSameBytes) {
  // Chosen to pass through what could vary between runs: Berlin's clocks go from 02:00 to 03:00 on
  // that night, so 01:59:00 plus 61.125 seconds is 03:00:01.125. There are also non-ASCII text, a
  // fraction of a second, a changed machine, a second instance and a termination.
  const char* scenario =
      R"({"timeZone": "Europe/Berlin", "start": "2024-03-31 01:59:00", "record": "fromLaunch",
      "network": [{"url": "https://example.com/a", "body": "x"}],
      "steps": [{"click": "Save"}, {"type": {"into": "nameField", "text": "Zoë"}}, {"advance": 61.125},
                {"machine": {"screens": [[0, 0, 800, 600]], "frontApplication": "/Applications/Mail.app"}},
                {"snapshot": true}, {"click": "Relaunch"}, {"advance": 3}, {"terminate": true}]})";
  simtool::RunOptions options;
  options.program = testprog::formsProgram();
  Outcome first = runTool(scenario, options);
  // The second run is in the same process, so state left behind by the first would show as a
  // difference.
  Outcome second = runTool(scenario, options);
  ASSERT_EQ(first.status, 0) << first.out;
  // Makes sure the comparison below is of a real transcript: two empty ones would be equal as
  // well.
  EXPECT_GT(first.lines().size(), 10u);
  // The raw text is compared, not the parsed JSON, so the order of members and the formatting of
  // numbers count too.
  EXPECT_EQ(first.out, second.out);
}

}  // namespace
