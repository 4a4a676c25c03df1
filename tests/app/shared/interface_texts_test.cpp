// The interface-text document and the settings schema: the two downloads' contract, the https
// rule, the loading step of start-up with its bundle fallback, and the sixteen shared texts.
#include "app/shared/interface_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/shared/build_settings.h"
#include "app/shared/state.h"
#include "app/shared/webhook.h"
#include "platform/os/host.h"
#include "platform/os/value.h"
#include "platform/sim/sim_host.h"

namespace {

using Kind = sim::VirtualExecutor::ContextKind;
using nlohmann::json;
using Texts = std::map<std::string, std::string>;

constexpr const char* kSite = "https://texts.test.example";
const std::string kConfigUrl = std::string(kSite) + "/config/config.json";
const std::string kSchemaUrl = std::string(kSite) + "/config/settings-schema.json";

// The sixteen shared texts, by their document key.
Texts sharedTexts() {
  // The keys are the document's spelling, which differs from the variable for the support address:
  // emailId here, emailID in the code. The values are copies of what the globals hold at the time
  // of the call.
  return {
      {"startActivityButtonText", app::startActivityButtonText},
      {"activityFinishedText", app::activityFinishedText},
      {"lastActivityFinishedText", app::lastActivityFinishedText},
      {"startBreakActivityTitleText", app::startBreakActivityTitleText},
      {"doSomeActivityText", app::doSomeActivityText},
      {"startMorningHabitTitleText", app::startMorningHabitTitleText},
      {"startEveningHabitTitleText", app::startEveningHabitTitleText},
      {"emailId", app::emailID},
      {"appName", app::appName},
      {"buttonCancelText", app::buttonCancelText},
      {"buttonOkText", app::buttonOkText},
      {"unlockMachineButtonText", app::unlockMachineButtonText},
      {"webhookUrl", app::webhookUrl},
      {"buttonStatusStateFocusText", app::buttonStatusStateFocusText},
      {"buttonStatusStateOffText", app::buttonStatusStateOffText},
      {"buttonStatusStateCallText", app::buttonStatusStateCallText},
  };
}

// Has a side effect: the reset throws away whatever the globals held, so call it before a case
// sets its own values.
Texts builtInTexts() {
  app::resetProgramState();
  return sharedTexts();
}

// The built-in texts with a case's changes laid over them, so that a case names only what differs
// and every other text is checked to be untouched.
Texts builtInWith(const Texts& changes) {
  Texts t = builtInTexts();
  for (const auto& [k, v] : changes) t[k] = v;
  return t;
}

// What one download did to its callback. callsInsideCall holds the calls made before the function
// returned, which tells an immediate refusal from a later answer; where is the context of the last
// call.
struct Download {
  int calls = 0;
  int callsInsideCall = 0;
  Kind where = Kind::Main;
  std::optional<json> document;
};

class InterfaceTextsTest : public ::testing::Test {
 protected:
  explicit InterfaceTextsTest(sim::MachineOptions options = {}) : host_(std::move(options)) {
    app::resetProgramState();
    logPath_ = host_.folders().applicationSupport + "/Debug_Logs.txt";
    app::DebugLogsURL = logPath_;
  }
  ~InterfaceTextsTest() override { app::resetProgramState(); }

  // The callback refers to the local record, so the answer has to arrive before this returns. The
  // 60 simulated seconds are longer than the slowest route in these tests, and a second call
  // within that time would be counted.
  Download fetch(bool schema, const std::string& site) {
    Download d;
    auto done = [this, &d](std::optional<json> document) {
      ++d.calls;
      d.where = host_.virtualExecutor().currentContextKind();
      d.document = std::move(document);
    };
    if (schema)
      app::getSchemsFile(site, done);
    else
      app::getConfigFile(site, done);
    // Taken before the clock moves, so only calls made by the function itself are in it.
    d.callsInsideCall = d.calls;
    host_.advance(60);
    return d;
  }

  // A missing file reads as empty, so "" means that nothing was logged.
  std::string debugLog() { return host_.files().contents(logPath_).value_or(""); }
  std::vector<std::string> stdoutLines() const { return host_.consoleLines(); }
  void writeBundleConfig(const std::string& text) {
    // A failed assertion in a helper leaves only the helper, and the calling test goes on.
    ASSERT_TRUE(host_.files().writeFile(host_.bundle().resourcesPath + "/config.json", text));
  }

  sim::SimHost host_;
  std::string logPath_;
};

TEST_F(InterfaceTextsTest, DownloadsAreOnePlainGetOfTheirPath) {
  host_.addRoute({"GET", kConfigUrl, 200, "{}"});
  host_.addRoute({"GET", kSchemaUrl, 200, "{}"});
  fetch(false, kSite);
  fetch(true, std::string(kSite) + "/");  // a trailing "/" of the site is not doubled
  ASSERT_EQ(host_.requests().size(), 2u);
  EXPECT_EQ(host_.requests()[0].url, kConfigUrl);
  EXPECT_EQ(host_.requests()[1].url, kSchemaUrl);
  for (const os::HttpRequest& r : host_.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.headers.empty());
    EXPECT_FALSE(r.body);
  }
}

TEST_F(InterfaceTextsTest, BuiltInSiteIsUsedByDefault) {
  const std::string site = app::build_settings::kWebsiteUrl;
  host_.addRoute({"GET", site + "/config/config.json", 200, R"({"common":{}})"});
  host_.addRoute({"GET", site + "/config/settings-schema.json", 200, R"({"type":"object"})"});
  std::vector<std::optional<json>> got;
  // The overloads without a site go to the built-in one. The text document is asked for first and
  // is expected as the first entry of got.
  app::getConfigFile([&](std::optional<json> d) { got.push_back(std::move(d)); });
  app::getSchemsFile([&](std::optional<json> d) { got.push_back(std::move(d)); });
  host_.advance(60);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], json::parse(R"({"common":{}})"));
  EXPECT_EQ(got[1], json::parse(R"({"type":"object"})"));
}

TEST_F(InterfaceTextsTest, OnlyAStatus200ObjectIsADocument) {
  struct Case {
    const char* name;
    sim::Route route;  // the url is filled in per download
    bool document;
    std::string configLog;  // the text document's debug-log line ("" none)
    bool printsParseError;
  };
  const std::string lost = "The network connection was lost.";
  // Three outcomes are kept apart. An answer that is no object or has another status is silently
  // nothing. A body that cannot be parsed is printed, and logged for the text document. A failed
  // transfer is only logged, again for the text document alone. The last row answers after 31
  // seconds, which counts as a failed transfer.
  const Case cases[] = {
      {"object", {"GET", "", 200, R"({"common":{"appName":"X"}})"}, true, "", false},
      {"empty object", {"GET", "", 200, "{}"}, true, "", false},
      {"array", {"GET", "", 200, R"([{"common":{}}])"}, false, "", false},
      {"string", {"GET", "", 200, R"("texts")"}, false, "", false},
      {"no body", {"GET", "", 200, ""}, false, "", false},
      {"not JSON", {"GET", "", 200, "<html>"}, false, "error reading config file: ", true},
      {"nested too deep",
       {"GET", "", 200, R"({"common":)" + std::string(50000, '[') + std::string(50000, ']') + "}"},
       false,
       std::string("error reading config file: ") + os::kTooDeepText,
       true},
      {"404 with an object", {"GET", "", 404, "{}"}, false, "", false},
      {"500", {"GET", "", 500, "oops"}, false, "", false},
      {"transport error", {"GET", "", 0, "", {}, lost}, false, "error config file: " + lost, false},
      {"too slow", {"GET", "", 200, "{}", {}, std::nullopt, 31}, false, "error config file: ", false},
  };
  for (bool schema : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(schema ? "schema, " : "texts, ") + c.name;
      sim::Route route = c.route;
      route.url = schema ? kSchemaUrl : kConfigUrl;
      // Routes, events and log are cleared for each case, so the counts below belong to this
      // download alone.
      host_.clearRoutes();
      host_.addRoute(route);
      host_.clearEvents();
      host_.files().removeItem(logPath_);
      Download d = fetch(schema, kSite);
      // For an https site the callback never runs inside the call. It comes exactly once and on
      // the network context, so a caller must not expect to be on the main one.
      EXPECT_EQ(d.callsInsideCall, 0) << name;
      EXPECT_EQ(d.calls, 1) << name;
      EXPECT_EQ(d.where, Kind::Network) << name;
      // Must stop the test on a mismatch, since the document is dereferenced next.
      ASSERT_EQ(d.document.has_value(), c.document) << name;
      if (c.document) {
        EXPECT_EQ(*d.document, json::parse(c.route.body)) << name;
        // A good document is printed as one line in compact form.
        EXPECT_EQ(stdoutLines(), std::vector<std::string>{d.document->dump()}) << name;  // the object printed
      } else {
        // The parse error is printed for both downloads, even though only the text document logs
        // it.
        EXPECT_EQ(stdoutLines().size(), c.printsParseError ? 1u : 0u) << name;
      }
      const std::string log = debugLog();
      if (schema || c.configLog.empty()) {
        EXPECT_EQ(log, "") << name;  // only the text document logs, and only these two failures
      } else {
        EXPECT_NE(log.find("  -  " + c.configLog), std::string::npos) << name << ": " << log;
        // One line feed means one log line: the parser's message must not bring a line break of
        // its own.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << name;
      }
    }
  }
}

TEST_F(InterfaceTextsTest, SiteThatIsNotHttpsIsRefusedAtOnce) {
  // Besides the wrong or missing scheme there are addresses that begin with https but are
  // unusable: a blank in the host, and no host at all.
  for (const char* site : {"http://texts.test.example", "", "texts.test.example", "ftp://texts.test.example",
                           "https://texts test.example", "https://"}) {
    for (bool schema : {false, true}) {
      Download d = fetch(schema, site);
      // A refusal is answered before the function returns and on the caller's own context, unlike
      // a real download. The total is still 1 after the 60 seconds, so no second answer follows.
      EXPECT_EQ(d.callsInsideCall, 1) << site;
      EXPECT_EQ(d.calls, 1) << site;
      EXPECT_EQ(d.where, Kind::Main) << site;
      EXPECT_FALSE(d.document) << site;
    }
  }
  EXPECT_TRUE(host_.requests().empty());
  EXPECT_EQ(debugLog(), "");
}

TEST_F(InterfaceTextsTest, ReadConfigFileTakesOnlyStrings) {
  struct Case {
    const char* name;
    std::string document;
    Texts expected;  // changes from the built-in texts
  };
  // Each value is judged on its own: one of the wrong kind leaves its text built in while its
  // neighbours are taken, and a broken section does not spoil the other. An empty string is a
  // string and replaces the text. Keys must match exactly, so "emailID" is ignored. The web hook
  // must in addition be an https address.
  const Case cases[] = {
      {"no common section",
       R"({"activityInfo":{"doSomeActivityText":"Try <ACTIVITY>.","activityFinishedText":"Done"}})",
       {{"doSomeActivityText", "Try <ACTIVITY>."}, {"activityFinishedText", "Done"}}},
      {"wrong-typed values",
       R"({"common":{"buttonOkText":5,"appName":null,"buttonCancelText":"Abbrechen",
          "buttonStatusStateOffText":["AUS"]},"activityInfo":{"doSomeActivityText":true}})",
       {{"buttonCancelText", "Abbrechen"}}},
      {"empty strings replace",
       R"({"common":{"appName":"","buttonOkText":""}})",
       {{"appName", ""}, {"buttonOkText", ""}}},
      {"section that is not an object",
       R"({"activityInfo":"Start","common":{"buttonStatusStateCallText":"ANRUF"}})",
       {{"buttonStatusStateCallText", "ANRUF"}}},
      {"both sections not objects", R"({"activityInfo":[],"common":"OK"})", {}},
      {"keys spelled otherwise", R"({"common":{"emailID":"x@y.z","ButtonOkText":"Ja"}})", {}},
      {"support address under emailId",
       R"({"common":{"emailId":"help@elsewhere.example"}})",
       {{"emailId", "help@elsewhere.example"}}},
      {"https web hook taken",
       R"({"common":{"webhookUrl":"https://hooks.other.example/x"}})",
       {{"webhookUrl", "https://hooks.other.example/x"}}},
      {"http web hook ignored",
       R"({"common":{"webhookUrl":"http://hooks.other.example/x","appName":"Q"}})",
       {{"appName", "Q"}}},
      {"web hook that is no URL ignored", R"({"common":{"webhookUrl":"hooks.other.example/x"}})", {}},
      {"document that is not an object", R"([1,2])", {}},
  };
  for (const Case& c : cases) {
    const Texts expected = builtInWith(c.expected);  // also resets every text
    app::configjson = json::parse(c.document);
    // Takes its input from the global configjson and writes the texts in place, so the document
    // has to be set first.
    app::readConfigFile();
    EXPECT_EQ(sharedTexts(), expected) << c.name;
  }
}

TEST_F(InterfaceTextsTest, LoadingTakesTheReceivedDocumentElseTheBundleCopy) {
  const std::string bundle =
      R"({"common":{"buttonOkText":"Bundle OK"},"activityInfo":{"doSomeActivityText":"B"}})";
  struct Case {
    const char* name;
    std::optional<json> received;
    std::optional<std::string> bundleCopy;
    json configjson;
    Texts expected;
    std::size_t printed;
  };
  // Any object counts as received, even an empty one, and then the bundle copy is not read.
  // Nothing or a non-object leads to the bundle copy, and if that fails too, configjson is an
  // empty object and the built-in texts stay. Only a copy that cannot be parsed prints a line: the
  // plain array is silent, while 300 nested ones are already too deep.
  const Case cases[] = {
      // The bundle is not consulted for a section the download lacks.
      {"received",
       json::parse(R"({"activityInfo":{"doSomeActivityText":"R"}})"),
       bundle,
       json::parse(R"({"activityInfo":{"doSomeActivityText":"R"}})"),
       {{"doSomeActivityText", "R"}},
       0},
      {"received empty object", json::object(), bundle, json::object(), {}, 0},
      {"nothing received",
       std::nullopt,
       bundle,
       json::parse(bundle),
       {{"buttonOkText", "Bundle OK"}, {"doSomeActivityText", "B"}},
       0},
      {"received a non-object",
       json::array(),
       bundle,
       json::parse(bundle),
       {{"buttonOkText", "Bundle OK"}, {"doSomeActivityText", "B"}},
       0},
      {"no bundle copy", std::nullopt, std::nullopt, json::object(), {}, 0},
      {"bundle copy no JSON", std::nullopt, std::string("{\"common\":"), json::object(), {}, 1},
      {"bundle copy an array", std::nullopt, std::string("[]"), json::object(), {}, 0},
      {"bundle copy nested too deep",
       std::nullopt,
       std::string(300, '[') + std::string(300, ']'),
       json::object(),
       {},
       1},
  };
  const std::string bundlePath = host_.bundle().resourcesPath + "/config.json";
  for (const Case& c : cases) {
    const Texts expected = builtInWith(c.expected);
    // The copy of the previous case has to go first, or a case without one would find it.
    host_.files().removeItem(bundlePath);
    if (c.bundleCopy) writeBundleConfig(*c.bundleCopy);
    host_.clearEvents();
    app::loadInterfaceTexts(c.received);
    EXPECT_EQ(app::configjson, c.configjson) << c.name;
    EXPECT_EQ(sharedTexts(), expected) << c.name;
    EXPECT_EQ(stdoutLines().size(), c.printed) << c.name;
  }
}

TEST_F(InterfaceTextsTest, ArrayAnswerEndsInTheBundleCopyOnTheNetworkQueue) {
  writeBundleConfig(R"({"common":{"appName":"From the bundle"}})");
  host_.addRoute({"GET", kConfigUrl, 200, R"([{"common":{"appName":"From the site"}}])"});
  Kind where = Kind::Main;
  // The two steps joined as at start-up: the array is valid JSON with status 200, but the download
  // passes it on as nothing, and loading then turns to the bundle copy while still on the network
  // context.
  app::getConfigFile(kSite, [&](std::optional<json> received) {
    where = host_.virtualExecutor().currentContextKind();
    app::loadInterfaceTexts(std::move(received));
  });
  host_.advance(60);
  EXPECT_EQ(where, Kind::Network);
  EXPECT_EQ(app::appName, "From the bundle");
}

// Reads the real resource file from the disk and not from the simulated machine, from a folder
// fixed when the test is built. If it cannot be opened, the check fails and the text is empty.
std::string shippedConfigText() {
  std::ifstream in(std::string(QUORVEL_RESOURCES_DIR) + "/config.json", std::ios::binary);
  EXPECT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(InterfaceTextsTest, TheBuildsAddressesStayUnlessTheDownloadNamesOthers) {
  // Stands in for a build with its own addresses.
  const std::string ownHook = "https://hooks.own-build.example/q";
  const std::string ownEmail = "help@own-build.example";
  struct Case {
    const char* name;
    std::optional<json> received;
    std::string hook;
    std::string email;
  };
  // In the first row the shipped copy is loaded and names neither address, so the build's own must
  // remain. In the second the downloaded ones replace both.
  const Case cases[] = {
      {"download failed: the shipped copy", std::nullopt, ownHook, ownEmail},
      {"downloaded addresses",
       json::parse(
           R"({"common":{"webhookUrl":"https://hooks.other.example/x","emailId":"a@other.example"}})"),
       "https://hooks.other.example/x", "a@other.example"},
  };
  writeBundleConfig(shippedConfigText());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::resetProgramState();
    // Set after the reset, which would otherwise put the built-in addresses back.
    app::webhookUrl = ownHook;
    app::emailID = ownEmail;
    app::loadInterfaceTexts(c.received);
    EXPECT_EQ(app::emailID, c.email);

    host_.addRoute({"POST", c.hook, 200, "1"});
    // Requests add up over the cases, so the new one is found by comparing with the count before.
    const size_t sent = host_.requests().size();
    int reports = 0;
    // Sending a report shows that the web hook is really used as the target, not only stored: one
    // request goes out, to the address this case expects, and the callback runs once.
    app::getAbortJsonToUpload(std::nullopt, "", "The app is broken", [&](const json&) { ++reports; });
    host_.advance(60);
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(host_.requests().size(), sent + 1);
    EXPECT_EQ(host_.requests().back().url, c.hook);
  }
}

// An empty fixture: this test compares a file with the built-in texts and needs no simulated
// machine.
class ShippedConfigTest : public ::testing::Test {};

TEST_F(ShippedConfigTest, BundleCopyHoldsExactlyTheBuiltInTexts) {
  // Exceptions are switched off, so a file that is no JSON gives a discarded value, which the
  // check below refuses.
  const json shipped = json::parse(shippedConfigText(), nullptr, false);
  ASSERT_TRUE(shipped.is_object());

  Texts texts = builtInTexts();
  // The addresses are the build's, not texts: a copy of them would override them.
  texts.erase("emailId");
  texts.erase("webhookUrl");
  json expected = json::object();
  // The seven keys that belong in the activityInfo section; the seven texts left after the
  // addresses are removed go to common.
  const std::set<std::string> activityKeys{"startActivityButtonText",   "activityFinishedText",
                                           "lastActivityFinishedText",  "startBreakActivityTitleText",
                                           "doSomeActivityText",        "startMorningHabitTitleText",
                                           "startEveningHabitTitleText"};
  for (const auto& [key, value] : texts)
    expected[activityKeys.count(key) ? "activityInfo" : "common"][key] = value;
  // Compared as whole documents, so an extra key, a missing one or a text in the wrong section
  // fails. Changing a built-in text therefore means changing the shipped file as well.
  EXPECT_EQ(shipped, expected);
  // The characters that are easy to get wrong.
  EXPECT_EQ(shipped["activityInfo"]["lastActivityFinishedText"],
            "<ACTIVITY> finished!\u2705 You\u2019ve earned your quorvel. \U0001F4AA");
}

}  // namespace
