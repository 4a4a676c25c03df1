// What the day calls for, asked by the start-up and by the scheduler tick: one answer for both.
#include <functional>

#include "platform/os/plist.h"
#include "tests/app/shell/app_delegate_fixture.h"

namespace {

using app_delegate_test::AppDelegateTest;
using app_delegate_test::daySettings;
using nlohmann::json;
using support::at;

// What a row keeps in use while its facts are judged. A row has at most one hold, so the line it
// expects in the log can name only that one.
enum class Hold { none, microphone, camera, display };

// Sets all three facts on every call: `none`, or `on` false, leaves both devices free and no
// assertion. It changes only the struct it is given, so the caller has to hand that back with
// setMachine.
void holdOn(sim::Machine& m, Hold hold, bool on) {
  m.microphoneInUse = on && hold == Hold::microphone;
  m.cameraInUse = on && hold == Hold::camera;
  // Drops every assertion the machine had, so a `display` hold is then the only one.
  m.assertions.clear();
  if (on && hold == Hold::display) m.assertions.push_back({"zoom", "PreventUserIdleDisplaySleep", 4242});
}

// The times may wrap or meet: a shut-off earlier than the start ("20:00", "04:00") puts the end of
// the working day after midnight, and two equal times make a day without a night.
json withTimes(const char* start, const char* shutOff) {
  json settings = daySettings();
  settings["startTime"] = start;
  settings["shutOffTime"] = shutOff;
  return settings;
}

json withoutMorningHabits() {
  json settings = daySettings();
  settings["morningHabits"] = json::array();
  return settings;
}

// Each row's facts (the clock, the stored dates and the unfinished mark, another computer's
// morning, a postponed night, the settings, a hold) are met once by a start-up and once by a tick
// of a program that runs, and both must do what the row says: the screen that shows and a line of
// the debug log that says why.
TEST_F(AppDelegateTest, TheStartAndTheTickDoWhatTheSameFactsCallFor) {
  struct Row {
    const char* what;
    const char* at;
    json settings;
    const char* lastShown;  // "" for none
    // Needs a `lastShown`, since the mark is stored with that same moment.
    bool unfinished;        // the showing it records was never done
    // Written as plain text into the sync folder's timestamp.plist, whereas the other dates are
    // parsed and stored as date values; "" writes no such file.
    const char* syncMorning;
    const char* postponedTill;
    Hold hold;
    app::CURRENTSTATE shows;
    // "" for no line to look for. With `_NOTHING_` it tells a routine that was begun and dropped
    // from one that was never called for.
    const char* says;
  };
  const json day = daySettings();
  // Rows differ from a neighbour by one or two facts where they can. At 00:30 on 2 January, for
  // instance, a day from 20:00 to 04:00 is still the one begun at 20:00 on 1 January, so the
  // morning stored for that moment counts as this day's, and the unfinished mark alone decides
  // whether it shows again.
  const Row rows[] = {
      {"a new day's morning", "2024-01-02 11:00:00", day, "2024-01-01 07:31:00", false, "", "", Hold::none,
       app::CURRENTSTATE::_MORNING_HABIT_, "Showing morning habits."},
      {"today's morning done", "2024-01-02 11:00:00", day, "2024-01-02 07:35:00", false, "", "", Hold::none,
       app::CURRENTSTATE::_NOTHING_, ""},
      {"today's morning cut short by a restart", "2024-01-02 11:00:00", day, "2024-01-02 07:35:00", true, "",
       "", Hold::none, app::CURRENTSTATE::_MORNING_HABIT_, "Showing morning habits."},
      {"cut short, into a call on the microphone", "2024-01-02 11:00:00", day, "2024-01-02 07:35:00", true,
       "", "", Hold::microphone, app::CURRENTSTATE::_NOTHING_, "Mic is in use, Morning Habits cancelled."},
      {"cut short, into a call on a camera", "2024-01-02 11:00:00", day, "2024-01-02 07:35:00", true, "", "",
       Hold::camera, app::CURRENTSTATE::_NOTHING_, "Camera is is use, Morning Habits cancelled."},
      {"cut short, into a meeting that keeps the display awake", "2024-01-02 11:00:00", day,
       "2024-01-02 07:35:00", true, "", "", Hold::display, app::CURRENTSTATE::_NOTHING_,
       "PreventUserIdleDisplaySleep is On: Morning Habits cancelled."},
      {"done on another computer", "2024-01-02 11:00:00", day, "2024-01-01 07:31:00", false,
       "2024-01-02 08:00:00", "", Hold::none, app::CURRENTSTATE::_NOTHING_, "Initiating morning habits."},
      {"no morning habits", "2024-01-02 11:00:00", withoutMorningHabits(), "2024-01-01 07:31:00", false, "",
       "", Hold::none, app::CURRENTSTATE::_NOTHING_, "Initiating morning habits."},
      {"done the next morning: the clock went back across midnight", "2024-01-01 20:00:00", day,
       "2024-01-02 07:32:00", false, "", "", Hold::none, app::CURRENTSTATE::_NOTHING_, ""},
      {"done a year on: stored under a clock that ran ahead", "2024-01-02 11:00:00", day,
       "2025-01-02 07:32:00", false, "", "", Hold::none, app::CURRENTSTATE::_MORNING_HABIT_,
       "Showing morning habits."},
      {"the night", "2024-01-02 22:00:00", day, "2024-01-02 07:30:00", false, "", "", Hold::none,
       app::CURRENTSTATE::_FOCUS_SUMMARY_, "Initiating shut off process."},
      {"the night, postponed to the next start", "2024-01-02 22:00:00", day, "2024-01-02 07:30:00", false, "",
       "2024-01-03 07:30:00", Hold::none, app::CURRENTSTATE::_NOTHING_, ""},
      {"the night before a morning done: the clock went back", "2024-01-02 05:00:00", day,
       "2024-01-02 09:00:00", false, "", "", Hold::none, app::CURRENTSTATE::_NOTHING_, ""},
      {"after midnight in a working day from 20:00 to 04:00, its morning cut short", "2024-01-02 00:30:00",
       withTimes("20:00", "04:00"), "2024-01-01 20:00:00", true, "", "", Hold::none,
       app::CURRENTSTATE::_MORNING_HABIT_, "Showing morning habits."},
      {"after midnight in a working day from 20:00 to 04:00, its morning done", "2024-01-02 00:30:00",
       withTimes("20:00", "04:00"), "2024-01-01 20:00:00", false, "", "", Hold::none,
       app::CURRENTSTATE::_NOTHING_, ""},
      {"before the start of a day without a night", "2024-01-02 07:00:00", withTimes("08:00", "08:00"),
       "2023-12-30 08:00:00", false, "", "", Hold::none, app::CURRENTSTATE::_NOTHING_, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = "/Sync";
    // The row's facts, on a machine whose program has not started or runs.
    const auto meetTheFacts = [&] {
      os::UserDefaults& d = h->defaults();
      // The tick's half has stored a morning and a postponed night before this runs; a row that
      // names neither would otherwise keep them and find nothing called for.
      for (const char* key : {app::kUserdefaultsLastHabitShowDate, app::kUserdefaultsMorningRoutineUnfinished,
                              app::kUserdefaultsShutdownAborted})
        if (d.has(key)) d.remove(key);
      if (*row.lastShown) set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at(row.lastShown)));
      if (row.unfinished) set(app::kUserdefaultsMorningRoutineUnfinished, os::Value::date(at(row.lastShown)));
      if (*row.postponedTill) set(app::kUserdefaultsShutdownAborted, os::Value::date(at(row.postponedTill)));
      if (*row.syncMorning) {
        os::Value::Dict sync{{"lastMorningRoutine", os::Value::string(row.syncMorning)}};
        // A fatal failure here leaves only the lambda, not the test, so the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(h->writeFile(h->host().folders().home + folder + "/timestamp.plist",
                                 os::plistToXml(os::Value::dict(sync))));
      }
      // Works on a copy of the current machine, so whatever the hold doesn't touch stays as it
      // was.
      sim::Machine m = h->machine();
      holdOn(m, row.hold, true);
      h->setMachine(m);
    };
    // Has to come before meetTheFacts, which then has the last word on the stored dates and writes
    // into the folder chosen here.
    const auto aMachineAtTheRowsTime = [&] {
      machine(row.at);
      usedBefore(row.settings);
      set(app::kUserdefaultsSelectedFolder, os::Value::string(h->host().folders().home + folder));
      // The sync folder is there even for rows that put no timestamp in it.
      ASSERT_TRUE(h->writeFile(h->host().folders().home + folder + "/.keep", ""));
    };
    // The log only grows, so the counts from before are taken off and what is left was printed by
    // the start or tick being judged.
    const auto doesWhatTheRowSays = [&](int shownBefore, int saidBefore) {
      EXPECT_EQ(app::currentState, row.shows);
      EXPECT_EQ(blockingWindowVisible(), row.shows != app::CURRENTSTATE::_NOTHING_);
      // Exactly one showing, or none: a routine shown twice fails even though the state would look
      // right.
      EXPECT_EQ(count("Showing morning habits.") - shownBefore,
                row.shows == app::CURRENTSTATE::_MORNING_HABIT_ ? 1 : 0);
      if (*row.says) {
        // The reason may be printed more than once, so one new line is enough.
        EXPECT_GT(count(row.says) - saidBefore, 0) << row.says;
      }
    };
    {
      SCOPED_TRACE("the start");
      ASSERT_NO_FATAL_FAILURE(aMachineAtTheRowsTime());
      ASSERT_NO_FATAL_FAILURE(meetTheFacts());
      launch();
      // Zeros, because nothing ran before this launch: its whole log is judged.
      doesWhatTheRowSays(0, 0);
    }
    {
      SCOPED_TRACE("the tick");
      ASSERT_NO_FATAL_FAILURE(aMachineAtTheRowsTime());
      // A start that calls for nothing: this working day's morning was had at this moment, and a
      // night was postponed.
      set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at(row.at)));
      set(app::kUserdefaultsShutdownAborted, os::Value::date(at(row.at).adding(12 * 3600.0)));
      launch();
      // With nothing showing at this point, a screen seen later can only come from the tick.
      ASSERT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
      // The facts change under the running program, with no new launch, so the tick has to find
      // them itself.
      ASSERT_NO_FATAL_FAILURE(meetTheFacts());
      // Counted after the launch and just before the clock moves, so lines the launch printed
      // aren't credited to the tick.
      const int shown = count("Showing morning habits.");
      const int said = *row.says ? count(row.says) : 0;
      h->advance(app::kCheckInterval);
      doesWhatTheRowSays(shown, said);
    }
  }
}

}  // namespace
