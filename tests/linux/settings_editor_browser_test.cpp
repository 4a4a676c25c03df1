// The settings editor page the bundle ships, in headless Chromium without a network: a copy of
// the page with one more script of the test's own, which stands in for the Settings tab (the
// document and the applications handed in, "setting_check" answered with what the program's
// validator says of the document the test expects the page to send, "setting_saved" taken) and
// for the person (typing, clicking), then writes what came of it into the page; the rendered DOM
// is read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences/settings_bridge.h"
#include "app/preferences/settings_validation.h"
#include "platform/linux/processes.h"
#include "platform/os/files.h"
#include "platform/os/url.h"
#include "tests/linux/linux_test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kChromium = "/usr/bin/chromium";

// A person's step: text typed into a field, or a click.
json typed(const std::string& id, const std::string& text) { return {{"id", id}, {"type", text}}; }
// The absent "type" is what marks a click. The driver compares step.type with undefined, so
// typed(id, "") still counts as typing and empties the field.
json clicked(const std::string& id) { return {{"id", id}}; }

// Plays the steps in order and synchronously, looking each element up by id only when its turn
// comes, so a step can use a row that an earlier step added. The message handlers are put in place
// before the document is loaded, and are left out to imitate a page opened outside the program.
// The outcome is percent-encoded because the dumped DOM is HTML text: encoded, it holds no "<" or
// "&" that would be escaped or end the element early.
constexpr const char* kDriver = R"JS("use strict";
(function () {
  var given = JSON.parse(document.getElementById("given").textContent);
  var posted = [], checked = [], missing = [];
  if (given.inQuorvel)
    window.webkit = { messageHandlers: {
      setting_saved: { postMessage: function (body) { posted.push(body); } },
      setting_check: { postMessage: function (body) { checked.push(body); } } } };
  var results = [loadSettingsDataFromMac(given.document), LoadInstalledApps({ installedApps: given.apps })];
  given.steps.forEach(function (step) {
    var target = document.getElementById(step.id);
    if (!target) { missing.push(step.id); return; }
    if (step.type === undefined) { target.click(); return; }
    target.value = step.type;
    target.dispatchEvent(new Event("input", { bubbles: true }));
  });
  // The program's answer, once the page has asked.
  var answered = checked.length ? settingsChecked(given.answer) : null;
  var errors = {};
  document.querySelectorAll(".error").forEach(function (e) { if (!e.hidden) errors[e.id] = e.textContent; });
  var out = document.createElement("pre");
  out.id = "outcome";
  out.textContent = encodeURIComponent(JSON.stringify({
    results: results, checked: checked, answered: answered, posted: posted, missing: missing, errors: errors,
    status: document.getElementById("status").textContent,
    markup: document.querySelectorAll("main img, main b, main script").length
  }));
  document.body.appendChild(out);
})();
)JS";

// Every test works on its own copy of the page. run() reads index.html and writes its altered text
// to page.html, so the original copy stays unchanged and a test can call run() more than once.
class SettingsEditorInChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a missing browser is reported as a
    // failure with its remedy, not as a skipped test.
    ASSERT_EQ(::access(kChromium, X_OK), 0) << kChromium << " is missing: scripts/setup.sh installs chromium";
    // The space makes the page's path one that needs escaping in the file URL that run() builds.
    folder = env.path("data/settings editor");
    fs::create_directories(folder);
    // The target folder already exists, so the contents of settings_editor land directly in it,
    // which is where run() looks for index.html.
    fs::copy(std::string(QUORVEL_RESOURCES_DIR) + "/settings_editor", folder, fs::copy_options::recursive);
    os::FileSystem files;
    schema =
        json::parse(files.contents(std::string(QUORVEL_RESOURCES_DIR) + "/settings-schema.json").value());
  }

  // What came of the page given `document` and the person's `steps`; a check is answered with
  // what the program's validator says of `expected`, the document the steps should give.
  json run(const json& document, const json& steps, const json& expected = nullptr, bool inQuorvel = true) {
    os::FileSystem files;
    std::string html = files.contents(folder + "/index.html").value();
    // The answer has to be ready before the browser starts, since the driver cannot call back into
    // this process. It is therefore worked out from the predicted document, and the tests compare
    // what the page really sent with that prediction; the answer only means something when the two
    // agree. The 1 matches the request number that the tests expect in the page's first check.
    const json answer = app::settingsCheckAnswer(1, app::validateSettings(expected, schema),
                                                 "Your settings can not be validated.");
    const json given = {{"answer", answer},
                        {"document", document},
                        {"apps", {"org.gnome.Calculator.desktop", "firefox-esr.desktop"}},
                        {"steps", steps},
                        {"inQuorvel", inQuorvel}};
    // The data block is no script; "<" written as an escape keeps it from ending early.
    std::string data = given.dump();
    for (std::size_t at = data.find('<'); at != std::string::npos; at = data.find('<', at))
      data.replace(at, 1, "\\u003c");
    // Deferred scripts run in document order once the page is parsed, so the driver finds the
    // form's elements, the data block and whatever scripts the head lists before it.
    const std::string extra = "<script type=\"application/json\" id=\"given\">" + data +
                              "</script>\n<script src=\"driver.js\" defer></script>\n</head>";
    // The 7 is the length of "</head>", and the inserted text ends with that tag again. A page
    // without the tag makes replace throw, as the position is then npos.
    html.replace(html.find("</head>"), 7, extra);
    EXPECT_TRUE(files.writeFile(folder + "/page.html", html));
    EXPECT_TRUE(files.writeFile(folder + "/driver.js", kDriver));
    linuxhost::PosixProcesses processes;
    // A browser that hangs is ended after 60 seconds, and timeout then exits with a non-zero
    // status, which the check below reports. The profile lies in the scratch folder, apart from
    // any profile of the person running the tests.
    auto r = processes.run("/usr/bin/timeout",
                           {"60", kChromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                            // No network: any name fails to resolve.
                            "--host-resolver-rules=MAP * ~NOTFOUND", "--user-data-dir=" + env.path("profile"),
                            "--dump-dom", os::Url::fileUrl(folder + "/page.html").absoluteString});
    EXPECT_TRUE(r.launched);
    EXPECT_EQ(r.exitStatus, 0) << "chromium did not load the page";
    const std::string open = "<pre id=\"outcome\">";
    const std::size_t at = r.output.find(open);
    if (at == std::string::npos) {
      // The ASSERT macros return without a value and cannot be used in a function that returns
      // json, so the failure is added by hand.
      ADD_FAILURE() << "the page's script did not finish:\n" << r.output;
      return json::object();
    }
    // The encoded text cannot contain "<", so the first closing tag after the opening one is the
    // right end.
    const std::size_t end = r.output.find("</pre>", at);
    // The opening tag is 18 characters long: found at 100 with the closing tag at 150, it leaves
    // 32 characters starting at 118.
    std::optional<std::string> text =
        os::percentDecode(r.output.substr(at + open.size(), end - at - open.size()));
    // With exceptions turned off, text that is not JSON gives a discarded value, for which
    // is_object() is false.
    return text ? json::parse(*text, nullptr, false) : json::object();
  }

  // The starting document for both tests. No step touches theme or the colour of Water, yet the
  // expected documents keep them wherever their entry survives, so the page must hand back
  // properties it was given and not just those a step edits.
  const json day = {
      {"morningHabits",
       {{{"name", "Water"}, {"durationSeconds", 60}, {"videoUrl", json::array()}, {"colour", "blue"}},
        {{"name", "Plan"}, {"durationSeconds", 300}, {"videoUrl", json::array()}}}},
      {"eveningHabits", {{{"name", "Tidy"}, {"durationSeconds", 120}, {"videoUrl", json::array()}}}},
      {"breakActivities",
       {{{"name", "Move"},
         {"durationSeconds", 120},
         {"type", "random-choice"},
         {"choices", {{{"name", "Walk"}}, {{"name", "Stretch"}}}}}}},
      {"breakAfterMinutes", 50},
      {"startTime", "07:30"},
      {"shutOffTime", "21:00"},
      {"theme", "dark"},
  };

  linuxhost::testing::TempEnv env;
  std::string folder;
  json schema;
};

TEST_F(SettingsEditorInChromium, APersonAddsReordersRemovesAndFillsInAndTheDocumentIsPostedWithWhatItKeeps) {
  // The numbers in the ids are positions at the time of each step. From Water, Plan the list
  // becomes Water, Plan, Stretch, then Water, Stretch, Plan after "up", then Stretch, Plan after
  // the removal. From there on 0 means Stretch and 1 means Plan, so moving a step changes which
  // habit it edits.
  const json steps = {
      typed("breakAfterMinutes", "25"),
      typed("shutOffTime", "22:15"),
      clicked("morningHabits.add"),
      typed("morningHabits.2.name", "Stretch"),
      typed("morningHabits.2.durationSeconds", "45"),
      typed("morningHabits.2.videoUrl.input", "https://videos.example.org/stretch"),
      clicked("morningHabits.2.videoUrl.add"),
      clicked("morningHabits.2.up"),
      clicked("morningHabits.0.remove"),
      clicked("morningHabits.0.logQuantity"),
      typed("morningHabits.0.logQuantityQuestion", "How many stretches?"),
      clicked("morningHabits.1.appMode"),
      typed("morningHabits.1.allowApps.input", "org.gnome.calculator"),
      clicked("morningHabits.1.allowApps.add"),
      typed("morningHabits.1.allowUrls.input", "docs.example.org"),
      clicked("morningHabits.1.allowUrls.add"),
      clicked("eveningHabits.0.down"),  // the last one stays where it is
      clicked("breakActivities.0.isOfficeFriendly"),
      clicked("save"),
  };
  json expected = day;
  // Typed as the text "25", but expected in the document as a number.
  expected["breakAfterMinutes"] = 25;
  expected["shutOffTime"] = "22:15";
  // Switching on appMode adds no property of that name; only the two lists filled in under it
  // appear. Stretch likewise carries no allowApps or allowUrls, as neither was set for it.
  expected["morningHabits"] = {{{"name", "Stretch"},
                                {"durationSeconds", 45},
                                {"videoUrl", {"https://videos.example.org/stretch"}},
                                {"logQuantity", true},
                                {"logQuantityQuestion", "How many stretches?"}},
                               {{"name", "Plan"},
                                {"durationSeconds", 300},
                                {"videoUrl", json::array()},
                                {"allowApps", {"org.gnome.calculator"}},
                                {"allowUrls", {"docs.example.org"}}}};
  expected["breakActivities"][0]["isOfficeFriendly"] = true;

  const json outcome = run(day, steps, expected);
  ASSERT_TRUE(outcome.is_object());
  // The second result equals the number of applications handed in.
  EXPECT_EQ(outcome["results"], json({"loaded", 2}));
  // The driver skips a step whose element does not exist, so without this check a changed id would
  // surface only as a puzzling difference in the document.
  EXPECT_EQ(outcome["missing"], json::array());
  // The page asked first, with the document it then sent.
  ASSERT_EQ(outcome["checked"].size(), 1u) << outcome.dump(2);
  // The page sends its messages as JSON text. Parsing them first makes the comparison independent
  // of property order and spacing.
  EXPECT_EQ(json::parse(outcome["checked"][0].get<std::string>()),
            (json{{"request", 1}, {"settings", expected}}));
  EXPECT_EQ(outcome["answered"], "sent");
  EXPECT_EQ(outcome["errors"], json::object());
  ASSERT_EQ(outcome["posted"].size(), 1u) << outcome.dump(2);
  const json posted = json::parse(outcome["posted"][0].get<std::string>());
  EXPECT_EQ(posted, expected) << posted.dump(2);
  EXPECT_EQ(outcome["status"], "Sent to Quorvel: it checks the settings, then starts again with them.");
}

TEST_F(SettingsEditorInChromium, WhatTheProgramRefusesIsNamedBesideItsFieldAndNothingIsPosted) {
  json hostile = day;
  // The name carries an image with an error handler and a bold tag, which the page must show as
  // plain text.
  hostile["eveningHabits"][0]["name"] = "<img src=x onerror=alert(1)><b>Tidy</b>";
  const json steps = {
      typed("startTime", "7pm"),          typed("breakAfterMinutes", ""),
      typed("morningHabits.0.name", ""),  typed("morningHabits.1.durationSeconds", "-5"),
      clicked("morningHabits.1.appMode"), clicked("save"),
  };
  json expected = hostile;
  expected["startTime"] = "7pm";
  // An emptied number field is expected to leave its property out altogether, not to send zero or
  // null, hence the "missing required property" message further down.
  expected.erase("breakAfterMinutes");
  expected["morningHabits"][0]["name"] = "";
  // The page passes the negative number on as typed; judging its range is left to the validator.
  expected["morningHabits"][1]["durationSeconds"] = -5;
  const json outcome = run(hostile, steps, expected);
  ASSERT_TRUE(outcome.is_object());
  ASSERT_EQ(outcome["checked"].size(), 1u) << outcome.dump(2);
  EXPECT_EQ(json::parse(outcome["checked"][0].get<std::string>()),
            (json{{"request", 1}, {"settings", expected}}));
  EXPECT_EQ(outcome["posted"], json::array());
  // Counts img, b and script elements inside main, so any markup from the habit's name that became
  // real elements would show here.
  EXPECT_EQ(outcome["markup"], 0);
  // The program's words beside each field, and the page's own for what only the page knows.
  const json shown = {
      {"startTime.error", "Failed to match regex specified by 'pattern' constraint."},
      {"breakAfterMinutes.error", "Missing required property 'breakAfterMinutes'."},
      {"morningHabits.0.name.error", "String should be no fewer than 1 characters in length."},
      {"morningHabits.1.durationSeconds.error", "Expected number greater than or equal to 0"},
      {"morningHabits.1.allowApps.error",
       "Add an application, or turn \u201cDone in its own applications\u201d off."},
  };
  // The whole object is compared, so an error shown beside any other field fails as well. Four
  // entries come from the validator and one from the page, for appMode switched on with no
  // application added, which makes the 5 in the status.
  EXPECT_EQ(outcome["errors"], shown) << outcome["errors"].dump(2);
  EXPECT_EQ(outcome["status"], "5 fields need a change.");

  // Opened outside the program, the page says it saved nothing.
  const json outside = run(day, json::array({clicked("save")}), nullptr, false);
  // Without window.webkit there is no one to ask, so saving must stop before the check and not
  // only before the post.
  EXPECT_EQ(outside["checked"], json::array());
  EXPECT_EQ(outside["posted"], json::array());
  EXPECT_EQ(outside["status"], "This page is not open in Quorvel: nothing was saved.");
}

}  // namespace
