// The web-hook reports: the posted request, the report's members, where the settings document
// comes from, and how every outcome of the post ends in exactly one completion.
#include "app/shared/webhook.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shared/state.h"
#include "platform/os/host.h"
#include "platform/os/value.h"
#include "platform/sim/sim_host.h"

namespace {

using Kind = sim::VirtualExecutor::ContextKind;
using nlohmann::json;

// The simulated routes are registered under this same text, so a route answers only while the
// program's address is equal to it.
constexpr const char* kHook = "https://hooks.test.example/catch/1";

struct Outcome {
  int calls = 0;
  // The number of completions at the moment the builder returns, before simulated time moves. One
  // here means that the completion ran inside the call, zero that it came later or not at all.
  int callsInsideBuilder = 0;
  Kind where = Kind::Main;
  json report;
};

class WebhookTest : public ::testing::Test {
 protected:
  // The simulated host is a member, so it exists before this body runs. The address is set after
  // the reset so that the reset cannot undo it.
  explicit WebhookTest(sim::MachineOptions options = {}) : host_(std::move(options)) {
    app::resetProgramState();
    app::webhookUrl = kHook;
  }

  // Runs one builder to its end.
  Outcome post(bool quit, const std::optional<std::string>& email, const std::string& feedback,
               const std::string& reason) {
    Outcome o;
    // The lambda writes into a local of this function, so each completion has to arrive before the
    // function returns. The context is read inside the call because it describes only the code
    // running at that moment.
    auto done = [this, &o](const json& report) {
      ++o.calls;
      o.where = host_.virtualExecutor().currentContextKind();
      o.report = report;
    };
    if (quit)
      app::getQuitJsonToUpload(email, feedback, reason, done);
    else
      app::getAbortJsonToUpload(email, feedback, reason, done);
    o.callsInsideBuilder = o.calls;
    // Sixty simulated seconds go past both the 30-second limit of the request and the 31-second
    // answer used below. A second completion from a late reply would therefore still be counted.
    host_.advance(60);
    return o;
  }
  Outcome abortReport() { return post(false, "me@example.com", "typed", "The app is broken"); }

  json postedBody() const {
    EXPECT_EQ(host_.requests().size(), 1u);
    if (host_.requests().empty() || !host_.requests().back().body) return nullptr;
    return json::parse(*host_.requests().back().body, nullptr, false);
  }
  std::vector<std::string> stdoutLines() const { return host_.consoleLines(); }
  void writeBundleSettings(const std::string& text) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(host_.files().writeFile(host_.bundle().resourcesPath + "/settings.json", text));
  }

  sim::SimHost host_;
};

TEST_F(WebhookTest, RequestIsOneCompactJsonPostWithOnlyTheContentType) {
  host_.addRoute({"POST", kHook, 200, "1"});
  Outcome o = abortReport();
  ASSERT_EQ(host_.requests().size(), 1u);
  const os::HttpRequest& r = host_.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, kHook);
  // The whole list is compared, so an additional header fails as surely as a missing one.
  EXPECT_EQ(r.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
  EXPECT_EQ(r.connectTimeout, 10);
  EXPECT_EQ(r.totalTimeout, 30);
  ASSERT_TRUE(r.body);
  // With these arguments a parse error gives a discarded value instead of an exception, and the
  // object check below then fails in the ordinary way.
  json body = json::parse(*r.body, nullptr, false);
  ASSERT_TRUE(body.is_object());
  EXPECT_EQ(*r.body, body.dump());  // compact: nothing added between tokens
  EXPECT_EQ(o.report, body);        // the completion gets what was posted
}

// The member names are compared as a whole set, so a surplus member fails too. An empty e-mail
// text and no e-mail at all are different: the first is sent as an empty member, the second leaves
// the member out.
TEST_F(WebhookTest, MembersOfTheAbortAndTheQuitReport) {
  host_.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(R"({"breakAfterMinutes": 30})"));
  struct Case {
    bool quit;
    std::optional<std::string> email;
    std::string reason;
    std::set<std::string> members;
  };
  const std::set<std::string> common{"settingsJSON", "macOSVersion", "feedback", "usageStartDate"};
  auto with = [&](std::initializer_list<const char*> extra) {
    std::set<std::string> s = common;
    s.insert(extra.begin(), extra.end());
    return s;
  };
  const Case cases[] = {
      {false, "me@example.com", "The app is broken", with({"abortReason", "emailAddress"})},
      {false, "", "Shutdown skipped", with({"abortReason", "emailAddress"})},  // the shut-off screen's
      {true, "", "The app is broken", with({"quitReason", "emailAddress"})},
      {true, std::nullopt, "The app is broken", with({"quitReason"})},
  };
  for (const Case& c : cases) {
    host_.clearEvents();
    // The requests of earlier rows may still be in the list, so the row counts from here.
    const std::size_t before = host_.requests().size();
    post(c.quit, c.email, "it froze \"again\"\nand again", c.reason);
    ASSERT_EQ(host_.requests().size(), before + 1);
    json body = json::parse(*host_.requests().back().body, nullptr, false);
    std::set<std::string> keys;
    // The names are collected before any member is read with square brackets, because on a json
    // object that is not const those brackets insert a null member for a missing name.
    for (const auto& [k, v] : body.items()) keys.insert(k);
    EXPECT_EQ(keys, c.members) << c.reason;
    EXPECT_EQ(body[c.quit ? "quitReason" : "abortReason"], c.reason);
    // The quotes and the line feed have to survive being escaped in the body and parsed back.
    EXPECT_EQ(body["feedback"], "it froze \"again\"\nand again");
    if (c.email) {
      EXPECT_EQ(body["emailAddress"], *c.email);
    }
    EXPECT_EQ(body["macOSVersion"], "6.1.0");
    EXPECT_EQ(body["settingsJSON"], json({{"breakAfterMinutes", 30}}));
    // The json library treats 30 and 30.0 as equal, so the comparison above would not notice an
    // integer turned into a floating-point number.
    EXPECT_TRUE(body["settingsJSON"]["breakAfterMinutes"].is_number_integer());
  }
}

// Success needs both status 200 and a body that is exactly "1"; even a trailing line feed spoils
// it. The completion receives the same kind of report either way, so the console line is the only
// sign of the result here.
TEST_F(WebhookTest, ReplyOutcomesEachCompleteOnceOnTheNetworkQueue) {
  struct Case {
    const char* name;
    sim::Route route;
    bool success;
  };
  const Case cases[] = {
      {"200 1", {"POST", kHook, 200, "1"}, true},
      {"200 1 and a line feed", {"POST", kHook, 200, "1\n"}, false},
      {"200 empty", {"POST", kHook, 200, ""}, false},
      {"200 true", {"POST", kHook, 200, "true"}, false},
      {"500 1", {"POST", kHook, 500, "1"}, false},
      {"transport error", {"POST", kHook, 0, "", {}, std::string("The network connection was lost.")}, false},
      {"answer after the total time-out", {"POST", kHook, 200, "1", {}, std::nullopt, 31}, false},
  };
  for (const Case& c : cases) {
    // Without this the route of the previous row could answer in place of the new one.
    host_.clearRoutes();
    host_.addRoute(c.route);
    host_.clearEvents();
    Outcome o = abortReport();
    EXPECT_EQ(o.callsInsideBuilder, 0) << c.name;
    EXPECT_EQ(o.calls, 1) << c.name;
    EXPECT_EQ(o.where, Kind::Network) << c.name;
    EXPECT_EQ(o.report["abortReason"], "The app is broken") << c.name;
    EXPECT_EQ(stdoutLines(), c.success ? std::vector<std::string>{"success"} : std::vector<std::string>{})
        << c.name;
  }
}

// With no usable address there is no request to wait for, so the completion runs at once in the
// caller's own context. A caller must therefore have everything its completion uses ready before
// it calls the builder.
TEST_F(WebhookTest, AddressThatIsNoUrlCompletesBeforeTheBuilderReturns) {
  for (const char* address : {"", "not an address", "hooks.test.example/catch"}) {
    app::webhookUrl = address;
    host_.clearEvents();
    Outcome o = post(true, "me@example.com", "typed", "The app is broken");
    EXPECT_EQ(o.callsInsideBuilder, 1) << address;
    EXPECT_EQ(o.calls, 1) << address;
    EXPECT_EQ(o.where, Kind::Main) << address;
    EXPECT_EQ(o.report["quitReason"], "The app is broken");
    for (const auto& e : host_.events()) EXPECT_NE(e["event"], "http") << address;
  }
  EXPECT_TRUE(host_.requests().empty());
}

// A stored text wins even when it is unusable: broken JSON gives an empty object and one printed
// line, with no fall back to the bundle. JSON that parses but is no object also gives an empty
// object, silently. The bundle copy is read only when the store has no text, and a stored integer
// counts as no text.
TEST_F(WebhookTest, SettingsDocumentComesFromTheStoreElseTheBundle) {
  const std::string bundleDoc = R"({"startTime": "07:00", "ratio": 2.5})";
  struct Case {
    const char* name;
    std::optional<os::Value> stored;
    std::optional<std::string> bundle;
    json expected;
    bool printsError;
  };
  const Case cases[] = {
      {"stored object",
       os::Value::string(R"({"shutOffTime":"22:00"})"),
       bundleDoc,
       {{"shutOffTime", "22:00"}},
       false},
      {"stored text that is no JSON", os::Value::string("{oops"), bundleDoc, json::object(), true},
      {"stored array", os::Value::string("[1, 2]"), bundleDoc, json::object(), false},
      {"stored empty text", os::Value::string(""), bundleDoc, json::object(), true},
      {"nothing stored", std::nullopt, bundleDoc, json::parse(bundleDoc), false},
      {"stored value that is not text", os::Value::integer(5), bundleDoc, json::parse(bundleDoc), false},
      {"nothing stored, no bundle copy", std::nullopt, std::nullopt, json::object(), false},
      {"nothing stored, bundle copy no JSON", std::nullopt, std::string("settings"), json::object(), true},
      {"nothing stored, bundle copy a string", std::nullopt, std::string(R"("x")"), json::object(), false},
  };
  // A failing reply keeps "success" off the console, so the lines counted below can only be parse
  // errors.
  host_.addRoute({"POST", kHook, 500, ""});
  const std::string bundlePath = host_.bundle().resourcesPath + "/settings.json";
  for (const Case& c : cases) {
    if (c.stored)
      host_.defaults().set(app::kUserdefaultsSelectedJson, *c.stored);
    else
      host_.defaults().remove(app::kUserdefaultsSelectedJson);
    // The file written for an earlier row would otherwise still be there for the rows that have no
    // bundle copy.
    host_.files().removeItem(bundlePath);
    if (c.bundle) writeBundleSettings(*c.bundle);
    host_.clearEvents();
    Outcome o = abortReport();
    EXPECT_EQ(o.report["settingsJSON"], c.expected) << c.name;
    EXPECT_EQ(stdoutLines().size(), c.printsError ? 1u : 0u) << c.name;
  }
}

class WebhookZoneTest : public WebhookTest {
 protected:
  // Static, because it is called to build the base class, before this object exists.
  static sim::MachineOptions options() {
    sim::MachineOptions o;
    o.timeZone = "Pacific/Auckland";                      // UTC+13 in March
    o.startWallTime = os::Date::fromSeconds(1718755200);  // 2024-06-19 00:00:00 UTC, 12:00 there
    o.systemVersion = "14.0.0";
    return o;
  }
  WebhookZoneTest() : WebhookTest(options()) {}
};

// Only a stored date counts; a text or a number falls back to today, even if it could be read as a
// day. In the first row 20:30 UTC plus 13 hours is 09:30 on the next day, so a date formatted in
// UTC would give 2023-03-04.
TEST_F(WebhookZoneTest, UsageStartDateIsTheFirstRunDayInTheUsersZoneElseToday) {
  struct Case {
    const char* name;
    std::optional<os::Value> stored;
    std::string expected;
  };
  const Case cases[] = {
      // 2023-03-04 20:30 UTC is already the 5th in Auckland.
      {"date", os::Value::date(os::Date::fromSeconds(1677961800)), "2023-03-05"},
      {"nothing", std::nullopt, "2024-06-19"},
      {"text", os::Value::string("2023-03-05"), "2024-06-19"},
      {"number", os::Value::real(1677961800), "2024-06-19"},
  };
  for (const Case& c : cases) {
    if (c.stored)
      host_.defaults().set(app::kUserdefaultsFirstRunDate, *c.stored);
    else
      host_.defaults().remove(app::kUserdefaultsFirstRunDate);
    // Each report moves the clock on by a minute. The four rows start at local noon, so "today"
    // stays the same day throughout.
    Outcome o = abortReport();
    EXPECT_EQ(o.report["usageStartDate"], c.expected) << c.name;
    EXPECT_EQ(o.report["macOSVersion"], "14.0.0");  // the patch number kept when 0
  }
}

}  // namespace
