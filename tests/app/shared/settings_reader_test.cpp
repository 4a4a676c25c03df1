/*
 * Feeds settings documents to readSettingsJsonDictionary() on a simulated host and checks the
 * program-wide lists, times and interval it fills, along with the lines it prints. Most tests go
 * through read(), which stores a text in the host's defaults and runs the reader; activity() and
 * morningHabit() wrap one object in a section and hand back the item read from it. The results are
 * globals that outlive a test, so the state is reset before and after each one. Tests of the
 * bundle copy store no text and either write settings.json into the host's resources folder or
 * point a new host at QUORVEL_RESOURCES_DIR.
 */
#include "app/shared/settings_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/routine/habit_progress.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"

namespace app {
namespace {

// Owns the simulated host for the length of one test. The values under test are not members: they
// are the globals of the program state, which a new host alone does not clear.
class SettingsReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProgramState();
    useHost({});  // its resources folder is empty: no bundle copy
  }
  void TearDown() override {
    host_.reset();
    resetProgramState();
  }
  void useHost(sim::MachineOptions options) {
    // The old host is destroyed before the new one is built. Assigning over it would construct the
    // second while the first is still alive, so two would exist at once.
    host_.reset();
    host_ = std::make_unique<sim::SimHost>(std::move(options));
  }

  // Stores `text` as the selected document and reads it.
  void read(const std::string& text) {
    host_->defaults().set(kUserdefaultsSelectedJson, os::Value::string(text));
    // Cleared after the text is stored and before it is read, so printed() holds the lines of this
    // one read.
    host_->clearEvents();
    readSettingsJsonDictionary();
  }
  std::vector<std::string> printed() const { return host_->consoleLines(); }
  // The one break activity of a document made of it.
  breakActivity activity(const std::string& object) {
    // `object` is pasted in as it stands, so it must be the text of exactly one JSON value; two
    // separated by a comma would make two activities and fail the size check.
    read(R"({"breakActivities":[)" + object + "]}");
    // An ASSERT cannot be used in a function that returns a value, so the size is only expected,
    // and an empty list gives a default activity instead of calling front() on nothing.
    EXPECT_EQ(arrAllbreakActivities.size(), 1u);
    return arrAllbreakActivities.empty() ? breakActivity{} : arrAllbreakActivities.front();
  }
  // Works like activity(), for the morning section. The habit is returned by value, so it stays
  // valid when a later read replaces the list.
  habit morningHabit(const std::string& object) {
    read(R"({"morningHabits":[)" + object + "]}");
    EXPECT_EQ(arrAllMorningHabits.size(), 1u);
    return arrAllMorningHabits.empty() ? habit{} : arrAllMorningHabits.front();
  }

  std::unique_ptr<sim::SimHost> host_;
};

TEST_F(SettingsReaderTest, FullHabitIsReadFieldByField) {
  // The object has no member for openSpecificApps: the reader derives it from allowApps, which is
  // why true is expected below.
  habit h = morningHabit(R"({"name":"Stretch","durationSeconds":30,"videoUrl":["https://www.example.com/v"],
      "logQuantity":true,"logQuantityQuestion":"How many?","allowUrls":["example.com"],"allowApps":["Notes"]})");
  EXPECT_EQ(h, (habit{.name = "Stretch",
                      .durationSeconds = 30,
                      .urlsArray = {"https://www.example.com/v"},
                      .logQuantity = true,
                      .logQuantityQuestion = "How many?",
                      .openSpecificApps = true,
                      .allowUrls = std::vector<std::string>{"example.com"},
                      .allowApps = std::vector<std::string>{"Notes"}}));
}

// The optional fields of an absent member mostly hold a value, such as "" or 0 or an empty list;
// only logQuantityQuestion stays without one. Code that dereferences the others relies on this.
TEST_F(SettingsReaderTest, EmptyHabitTakesEveryDefault) {
  habit h = morningHabit("{}");
  EXPECT_EQ(h, (habit{.name = "",
                      .durationSeconds = 0,
                      .urlsArray = {},
                      .logQuantity = false,
                      .logQuantityQuestion = std::nullopt,
                      .openSpecificApps = false,
                      .allowUrls = std::vector<std::string>{},
                      .allowApps = std::vector<std::string>{}}));
}

// One member and what the whole habit then holds. A member that counts as absent shows up as the
// default of its field: 0, false, no addresses or "".
struct FieldCase {
  const char* member;  // one member of a habit object
  std::optional<int64_t> duration;
  std::optional<bool> logQuantity;
  size_t urls;
  std::optional<std::string> name;
};

TEST_F(SettingsReaderTest, ValuesOfTheWrongTypeCountAsAbsent) {
  // A number is a duration if it is whole and fits int64_t: 30.0 reads as 30, while 30.5, 1e19 and
  // 9223372036854775808 (one above the largest) give 0. A flag also takes the numbers 0 and 1, in
  // real form too, but not 2. A list of texts with one element of another type is dropped whole,
  // so ["a",1] gives no address rather than one.
  const FieldCase cases[] = {
      {R"("durationSeconds":30)", 30, false, 0, ""},
      {R"("durationSeconds":30.5)", 0, false, 0, ""},
      {R"("durationSeconds":30.0)", 30, false, 0, ""},
      {R"("durationSeconds":true)", 0, false, 0, ""},
      {R"("durationSeconds":"30")", 0, false, 0, ""},
      {R"("durationSeconds":9223372036854775808)", 0, false, 0, ""},
      {R"("durationSeconds":1e19)", 0, false, 0, ""},
      {R"("logQuantity":true)", 0, true, 0, ""},
      {R"("logQuantity":1)", 0, true, 0, ""},
      {R"("logQuantity":0)", 0, false, 0, ""},
      {R"("logQuantity":1.0)", 0, true, 0, ""},
      {R"("logQuantity":2)", 0, false, 0, ""},
      {R"("logQuantity":"true")", 0, false, 0, ""},
      {R"("videoUrl":"https://www.example.com/v")", 0, false, 0, ""},
      {R"("videoUrl":["a","b"])", 0, false, 2, ""},
      {R"("videoUrl":["a",1])", 0, false, 0, ""},
      {R"("name":7)", 0, false, 0, ""},
      {R"("name":null)", 0, false, 0, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.member);
    habit h = morningHabit(std::string("{") + c.member + "}");
    EXPECT_EQ(h.durationSeconds, c.duration);
    EXPECT_EQ(h.logQuantity, c.logQuantity);
    EXPECT_EQ(h.urlsArray.size(), c.urls);
    EXPECT_EQ(h.name, c.name);
  }
}

// Durations come into 0 s to 24 h (minutes into 0 to 1440), each one outside named once as it is
// read; what breaks the integer rule stays absent and is not named.
TEST_F(SettingsReaderTest, DurationsAreReadIntoZeroToTwentyFourHours) {
  struct Case {
    const char* what;
    // Held as a JSON value instead of text, because NaN and infinity cannot be written in a JSON
    // document.
    nlohmann::json value;
    DurationUnit unit;
    // None means absent and 0 means read as zero. The habit tests cannot tell these apart, since
    // an absent duration becomes 0 there.
    std::optional<int64_t> read;
    std::string line;  // empty: nothing printed
  } cases[] = {
      {"negative", -5, DurationUnit::seconds, 0,
       "\"d\" of \"Water\" -5 read as 0: a duration lies within 0 and 24 hours"},
      {"most negative", INT64_MIN, DurationUnit::seconds, 0,
       "\"d\" of \"Water\" -9223372036854775808 read as 0: a duration lies within 0 and 24 hours"},
      {"zero", 0, DurationUnit::seconds, 0, ""},
      {"24 h", 86400, DurationUnit::seconds, 86400, ""},
      {"24 h as a whole real", 86400.0, DurationUnit::seconds, 86400, ""},
      {"over 24 h", 86401, DurationUnit::seconds, 86400,
       "\"d\" of \"Water\" 86401 read as 86400: a duration lies within 0 and 24 hours"},
      {"huge", INT64_MAX, DurationUnit::seconds, 86400,
       "\"d\" of \"Water\" 9223372036854775807 read as 86400: a duration lies within 0 and 24 hours"},
      {"beyond int64", 1e300, DurationUnit::seconds, std::nullopt, ""},
      {"NaN", std::nan(""), DurationUnit::seconds, std::nullopt, ""},
      {"infinite", INFINITY, DurationUnit::seconds, std::nullopt, ""},
      {"24 h of minutes", 1440, DurationUnit::minutes, 1440, ""},
      {"over 24 h of minutes", 1441, DurationUnit::minutes, 1440,
       "\"d\" of \"Water\" 1441 read as 1440: a duration lies within 0 and 24 hours"},
      {"negative minutes", -1, DurationUnit::minutes, 0,
       "\"d\" of \"Water\" -1 read as 0: a duration lies within 0 and 24 hours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_->clearEvents();
    // The outer braces hold one pair whose first element is a string, which nlohmann::json takes
    // as an object, here {"d": value}. The last argument is the name quoted in the printed line.
    EXPECT_EQ(durationValue(nlohmann::json{{"d", c.value}}, "d", c.unit, "Water"), c.read);
    // The whole console is compared, so a value in range must print nothing and one outside must
    // print its line exactly once.
    EXPECT_EQ(printed(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

// Extreme durations once overflowed the routine's progress sum; read, they add up as whole days.
TEST_F(SettingsReaderTest, ExtremeDurationsOfADocumentAddUpWithoutOverflow) {
  read(R"({"morningHabits":[{"name":"a","durationSeconds":9223372036854775807},
                            {"name":"b","durationSeconds":-9223372036854775808},
                            {"name":"c","durationSeconds":9223372036854775807}],
           "breakActivities":[{"name":"w","durationSeconds":-1}],
           "breakAfterMinutes":9223372036854775807})");
  ASSERT_EQ(arrAllMorningHabits.size(), 3u);
  EXPECT_EQ(arrAllMorningHabits[1].durationSeconds, 0);
  EXPECT_EQ(arrAllbreakActivities.at(0).durationSeconds, 0);
  EXPECT_EQ(breakAfterMinutes, 1440);
  // The three habits now last 86400, 0 and 86400 seconds, 172800 in all, which the progress splits
  // evenly into done and remaining.
  const RoutineProgress progress = routineProgress(arrAllMorningHabits, 0);
  EXPECT_EQ(progress.done, 86400);
  EXPECT_EQ(progress.remaining, 86400);
  const std::vector<std::string> lines = printed();
  // Sections and the interval are printed as well, so only the lines about changed values are
  // counted: three habits, one activity and breakAfterMinutes make five.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find(" read as ") != std::string::npos; }),
            5);
}

TEST_F(SettingsReaderTest, AllowedAppsDecideOpenSpecificApps) {
  EXPECT_EQ(activity(R"({"allowApps":["Notes"]})").openSpecificApps, true);
  EXPECT_EQ(activity(R"({"allowApps":[]})").openSpecificApps, false);
  // The 3 makes the list count as absent, so "Notes" is not kept either.
  EXPECT_EQ(activity(R"({"allowApps":["Notes",3]})").allowApps, std::vector<std::string>{});
  habit h = morningHabit(R"({"name":"x"})");
  EXPECT_EQ(h.allowApps, std::vector<std::string>{});
  EXPECT_EQ(h.openSpecificApps, false);
}

// Choices are read whatever the type says, but the flag needs both the exact, case-sensitive type
// and at least one choice. A non-object among the choices empties the list, and with it the flag:
// {"name":"a"} followed by "b" gives 0 choices and false.
TEST_F(SettingsReaderTest, RandomChoiceNeedsExactTypeAndChoices) {
  struct Case {
    const char* object;
    bool isRandomChoice;
    size_t choices;
  } cases[] = {
      {R"({"type":"random-choice","choices":[]})", false, 0},
      {R"({"type":"random-choice","choices":[{"name":"a"}]})", true, 1},
      {R"({"type":"random-choice","choices":[{"name":"a"},{"name":"b"}]})", true, 2},
      {R"({"type":"Random-Choice","choices":[{"name":"a"}]})", false, 1},
      {R"({"choices":[{"name":"a"}]})", false, 1},
      {R"({"type":"random-choice","choices":[{"name":"a"},"b"]})", false, 0},
      {R"({"type":"random-choice","choices":{"name":"a"}})", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    breakActivity a = activity(c.object);
    EXPECT_EQ(a.isRandomChoice, c.isRandomChoice);
    EXPECT_EQ(a.choices.size(), c.choices);
  }
}

TEST_F(SettingsReaderTest, ChoiceQuestionDefaultsToEmptyTextButActivityQuestionToNone) {
  breakActivity a =
      activity(R"({"name":"Move","durationSeconds":60,"includeInEveryBreak":1,"isOfficeFriendly":true,
      "type":"random-choice","choices":[{"name":"Walk","videoUrl":["https://www.example.com/w"]},
      {"logQuantity":true,"logQuantityQuestion":"How far?"}]})");
  // The activity itself has no question and gets none, whereas its first choice, also without one,
  // gets "" below. Code that tests for a question has to treat the two types differently.
  EXPECT_EQ(a.logQuantityQuestion, std::nullopt);
  EXPECT_EQ(a.IncludeInEveryBreak, true);
  EXPECT_EQ(a.isOfficeFriendly, true);
  EXPECT_EQ(a.logQuantity, false);
  ASSERT_EQ(a.choices.size(), 2u);
  EXPECT_EQ(a.choices[0], (activityChoice{.name = "Walk",
                                          .urlsArray = {"https://www.example.com/w"},
                                          .logQuantityQuestion = "",
                                          .logQuantity = false}));
  EXPECT_EQ(
      a.choices[1],
      (activityChoice{.name = "", .urlsArray = {}, .logQuantityQuestion = "How far?", .logQuantity = true}));
  // This read replaces the global list; `a` above is a copy and is not touched by it.
  breakActivity plain = activity("{}");
  EXPECT_EQ(plain.IncludeInEveryBreak, false);
  EXPECT_EQ(plain.isOfficeFriendly, false);
  EXPECT_EQ(plain.isRandomChoice, false);
  EXPECT_EQ(plain.openSpecificApps, false);
}

TEST_F(SettingsReaderTest, SectionWithANonObjectIsIgnoredWhole) {
  // Each section is judged by itself: "b" empties the morning list and the inner [] the
  // activities, while the evening habits between them are still read.
  read(R"({"morningHabits":[{"name":"a"},"b"],"eveningHabits":[{"name":"e"}],
           "breakActivities":[{"name":"x"},[]]})");
  EXPECT_TRUE(arrAllMorningHabits.empty());
  ASSERT_EQ(arrAllEveningHabits.size(), 1u);
  EXPECT_EQ(arrAllEveningHabits[0].name, "e");
  EXPECT_TRUE(arrAllbreakActivities.empty());
}

TEST_F(SettingsReaderTest, ListsKeepDocumentOrderAndAreReplacedOnEveryRead) {
  read(R"({"morningHabits":[{"name":"1"},{"name":"2"},{"name":"3"}]})");
  ASSERT_EQ(arrAllMorningHabits.size(), 3u);
  EXPECT_EQ(arrAllMorningHabits[2].name, "3");
  // A section missing from the document empties its list, just as an empty one does. Times and the
  // interval behave differently: they keep their values when absent.
  read(R"({"eveningHabits":[]})");
  EXPECT_TRUE(arrAllMorningHabits.empty());
  EXPECT_TRUE(arrAllEveningHabits.empty());
}

TEST_F(SettingsReaderTest, StoredTextThatIsNoObjectGivesEmptyListsWithoutFallback) {
  sim::MachineOptions options;
  options.resourcesPath = QUORVEL_RESOURCES_DIR;  // a bundle copy that must not be read
  useHost(options);
  // A value nested this deep inside a habit used to overflow the stack at every start.
  const std::string deep =
      R"({"morningHabits":[{"name":"x","notes":)" + std::string(50000, '[') + std::string(50000, ']') + "}]}";
  // A text that cannot be parsed prints one line; valid JSON of another kind than an object prints
  // none. The deeply nested text is well-formed but is reported like a parse failure.
  struct Case {
    std::string text;
    bool printsError;
  } cases[] = {{"", true},          {"{not json", true}, {"[1,2]", false},
               {"\"text\"", false}, {"null", false},     {deep, true}};
  for (const Case& c : cases) {
    // Cut short because the nested text holds 100000 brackets, which would flood the trace of a
    // failure.
    SCOPED_TRACE(c.text.substr(0, 40));
    // Seeded so that an empty list afterwards proves the reader cleared it, not merely that
    // nothing was ever put in.
    arrAllMorningHabits = {habit{}};
    read(c.text);
    EXPECT_TRUE(arrAllMorningHabits.empty());
    EXPECT_TRUE(arrAllEveningHabits.empty());
    EXPECT_TRUE(arrAllbreakActivities.empty());
    // The shipped document sets a start time of 7:30, so having none here shows that the bundle
    // copy was not read.
    EXPECT_EQ(startTime, std::nullopt);
    EXPECT_EQ(printed().size(), c.printsError ? 1u : 0u);
  }
}

TEST_F(SettingsReaderTest, NoBundleCopyGivesEmptyListsAndPrintsNothing) {
  arrAllMorningHabits = {habit{}};
  host_->clearEvents();
  // Called directly, not through read(), since any text stored under the key would keep the reader
  // from looking for a bundle copy.
  readSettingsJsonDictionary();
  EXPECT_TRUE(arrAllMorningHabits.empty());
  EXPECT_TRUE(printed().empty());
}

TEST_F(SettingsReaderTest, StoredValueOfAnotherKindFallsBackToTheBundleCopy) {
  const std::string bundleCopy = host_->bundle().resourcesPath + "/settings.json";
  ASSERT_TRUE(host_->files().writeFile(bundleCopy, R"({"morningHabits":[{"name":"from the bundle"}]})"));
  // The bytes are a valid document, but they are stored as data and not as a string, so the reader
  // passes them over and takes the bundle copy.
  host_->defaults().set(kUserdefaultsSelectedJson, os::Value::data(R"({"morningHabits":[]})"));
  readSettingsJsonDictionary();
  ASSERT_EQ(arrAllMorningHabits.size(), 1u);
  EXPECT_EQ(arrAllMorningHabits[0].name, "from the bundle");

  // A bundle copy that does not parse is reported.
  ASSERT_TRUE(host_->files().writeFile(bundleCopy, "{"));
  // With the key gone the reader turns to the broken copy and prints one line, unlike a copy that
  // does not exist, which is passed over silently.
  host_->defaults().remove(kUserdefaultsSelectedJson);
  host_->clearEvents();
  readSettingsJsonDictionary();
  EXPECT_TRUE(arrAllMorningHabits.empty());
  EXPECT_EQ(printed().size(), 1u);
}

TEST_F(SettingsReaderTest, TimesAndIntervalKeepTheirValuesWhenAbsentOrOfAnotherType) {
  read(R"({"startTime":"7:30","shutOffTime":"21:00:15","breakAfterMinutes":45})");
  EXPECT_EQ(startTime, (Time{7, 30, 0}));
  EXPECT_EQ(shutOffTime, (Time{21, 0, 15}));
  EXPECT_EQ(breakAfterMinutes, 45);
  // The interval is printed as two lines, its key and then its value; the times print nothing on
  // the console.
  EXPECT_EQ(printed(), (std::vector<std::string>{"breakAfterMinutes", "45"}));

  // The start time is a number and not a string, 12.5 is not whole and the shut-off time is
  // absent, so all three keep what the first read gave them.
  read(R"({"startTime":7,"breakAfterMinutes":12.5})");
  EXPECT_EQ(startTime, (Time{7, 30, 0}));
  EXPECT_EQ(shutOffTime, (Time{21, 0, 15}));
  EXPECT_EQ(breakAfterMinutes, 45);

  // A string that is no time has the right type, so it clears the start time instead of keeping
  // 7:30. Likewise 0 is a valid interval and replaces 45.
  read(R"({"startTime":"x","breakAfterMinutes":0})");
  EXPECT_EQ(startTime, std::nullopt);
  EXPECT_EQ(breakAfterMinutes, 0);
}

// Times that once read as a night lasting all day give none, with one line saying why; a valid
// pair, also one running past midnight, still gives its night.
TEST_F(SettingsReaderTest, TimesThatWouldMakeTheNightLastAllDayGiveNone) {
  const std::string folder = support::makeProgramFolder(*host_);
  const std::string equal = "No night: the start and shut-off times are equal.";
  struct Case {
    const char* start;
    const char* shutOff;
    std::string line;  // empty: a valid pair
    // The hours whose first minute lies in the night, both ends left out. From 21:00 to 7:30 that
    // is 22, 23 and 0 to 7, as 7:00 is still before 7:30; with "7:" the night ends at 7:00 and
    // hour 7 drops out. An empty part counts as zero, so ":30" is 0:30, but a text with no digit
    // at all is no time.
    std::vector<int> nightHours;
  } cases[] = {
      {"7:30", "7:30", equal, {}},
      {"07:30", "7:30:00", equal, {}},
      {"0", "::", "No night: not a time of day: shut-off time \"::\".", {}},
      {"seven", "21:00", "No night: not a time of day: start time \"seven\".", {}},
      {"::::", "::::", "No night: not a time of day: start time \"::::\", shut-off time \"::::\".", {}},
      {"7:30", "", "No night: not a time of day: shut-off time \"\".", {}},
      {"7:", "21:00", "", {0, 1, 2, 3, 4, 5, 6, 22, 23}},
      {":30", "21:00", "", {0, 22, 23}},
      {"7: 30", "21:00", "No night: not a time of day: start time \"7: 30\".", {}},
      {"7:30", "24:00", "No night: not a time of day: shut-off time \"24:00\".", {}},
      {"7:30", "21:00", "", {0, 1, 2, 3, 4, 5, 6, 7, 22, 23}},
      {"9", "2:00", "", {3, 4, 5, 6, 7, 8}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.shutOff);
    // Each case logs to a file of its own, so the line count below belongs to that case alone. The
    // address has to be set before the read.
    const std::string path = folder + "/log" + std::to_string(index++) + ".txt";
    DebugLogsURL = path;
    read(std::string(R"({"startTime":")") + c.start + R"(","shutOffTime":")" + c.shutOff + R"("})");
    std::vector<int> nightHours;
    for (int hour = 0; hour < 24; ++hour) {
      // The clock is moved by a difference, so the current time is subtracted from the wanted one:
      // hour 7 aims at 1704067200 + 25200 = 1704092400.
      host_->jumpWallClock(1704067200 + hour * 3600 - host_->wallNow().secondsSince1970);  // 2024-01-01 UTC
      if (isShutOffTimeGoing()) nightHours.push_back(hour);
    }
    EXPECT_EQ(nightHours, c.nightHours);
    // Equal times keep the day: its morning routine and breaks are timed from the start.
    if (c.line == equal) {
      EXPECT_TRUE(startTime.has_value());
    }
    // Read after the night has been asked for 24 times, so a reason logged again at each question
    // would break the count of one. A log that was never made counts as empty.
    const std::string log = host_->files().contents(path).value_or("");
    const size_t lines = static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    if (c.line.empty()) {
      EXPECT_EQ(lines, 0u) << log;
    } else {
      EXPECT_EQ(lines, 1u) << log;
      // The separator before and the line feed after pin the message at both ends, so extra text
      // on either side of it fails.
      EXPECT_NE(log.find("  -  " + c.line + "\n"), std::string::npos) << log;
    }
  }
}

TEST_F(SettingsReaderTest, SectionsArePrintedWithTheirKey) {
  read(R"({"morningHabits":[{"name":"a"}],"breakActivities":[]})");
  // A section is printed as its key and its compact JSON, even when it is an empty list; the
  // absent evening section prints no line.
  EXPECT_EQ(printed(), (std::vector<std::string>{R"(morningHabits: [{"name":"a"}])", "breakActivities: []"}));
}

TEST_F(SettingsReaderTest, ShippedDocumentReadsIntoTheIntendedRoutine) {
  sim::MachineOptions options;
  options.resourcesPath = QUORVEL_RESOURCES_DIR;
  useHost(options);
  // Nothing is stored on this new host, so the reader falls back to the shipped copy.
  readSettingsJsonDictionary();

  // Lower bounds let the shipped document gain entries without a change here. The times further
  // down are compared exactly.
  ASSERT_GE(arrAllMorningHabits.size(), 3u);
  ASSERT_GE(arrAllEveningHabits.size(), 2u);
  ASSERT_GE(arrAllbreakActivities.size(), 3u);
  EXPECT_GT(breakAfterMinutes, 0);
  // Asserted, not expected, because both times are dereferenced in the next lines.
  ASSERT_TRUE(startTime && shutOffTime);
  EXPECT_EQ(*startTime, (Time{7, 30, 0}));
  EXPECT_EQ(*shutOffTime, (Time{21, 0, 0}));

  auto anyHabit = [](const std::vector<habit>& list, auto pred) {
    return std::any_of(list.begin(), list.end(), pred);
  };
  EXPECT_TRUE(anyHabit(arrAllMorningHabits, [](const habit& h) {
    return h.logQuantity == true && h.logQuantityQuestion && !h.logQuantityQuestion->empty();
  }));
  for (const auto* list : {&arrAllMorningHabits, &arrAllEveningHabits}) {
    for (const habit& h : *list) {
      // Dereferenced without a check: the reader fills in name and duration even when the document
      // leaves them out, and these two checks then reject the defaults "" and 0.
      EXPECT_FALSE(h.name->empty());
      EXPECT_GT(*h.durationSeconds, 0);
    }
  }
  const auto& acts = arrAllbreakActivities;
  EXPECT_TRUE(std::any_of(acts.begin(), acts.end(),
                          [](const breakActivity& a) { return a.IncludeInEveryBreak == true; }));
  EXPECT_TRUE(std::any_of(acts.begin(), acts.end(),
                          [](const breakActivity& a) { return a.isOfficeFriendly == true; }));
  EXPECT_TRUE(std::any_of(acts.begin(), acts.end(), [](const breakActivity& a) {
    return a.isRandomChoice == true && a.choices.size() == 2;
  }));

  // Nothing it ships can fail on a desktop: no address (a video page, an allowed site) and no
  // application a desktop may lack, so no habit runs in application mode.
  for (const auto* list : {&arrAllMorningHabits, &arrAllEveningHabits}) {
    for (const habit& h : *list) {
      EXPECT_TRUE(h.urlsArray.empty()) << *h.name;
      EXPECT_TRUE(h.allowUrls->empty() && h.allowApps->empty()) << *h.name;
      EXPECT_FALSE(*h.openSpecificApps) << *h.name;
    }
  }
  for (const breakActivity& a : acts) {
    EXPECT_TRUE(a.urlsArray.empty()) << *a.name;
    EXPECT_TRUE(a.allowUrls->empty() && a.allowApps->empty()) << *a.name;
    for (const activityChoice& c : a.choices) EXPECT_TRUE(c.urlsArray.empty()) << *c.name;
  }
}

}  // namespace
}  // namespace app
