#pragma once
// The application object's tests on the simulated machine: one fixture, one file of tests per
// file of the object (start-up, scheduler, checks, windows, termination).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/password_store.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/os/value.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace app_delegate_test {

using nlohmann::json;
using support::at;
using support::habitJson;

inline json daySettings() {
  return support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                              json::array({habitJson("Walk", 30)}));
}

class AppDelegateTest : public support::DayOfUseTest {
 protected:
  // A machine whose clock starts at `start` (local, UTC); the program is not started yet.
  void machine(const std::string& start, std::vector<ui::Rect> screens = {ui::Rect(0, 0, 1920, 1080)}) {
    support::HarnessOptions o;
    o.start = start;
    o.launch = false;
    o.screens = std::move(screens);
    h.reset();
    h = std::make_unique<support::Harness>(o);
  }
  // A later day of use: the first run is over and `settings` is the document.
  void usedBefore(const json& settings = daySettings()) { support::storeUsedBefore(*h, settings); }
  void set(const char* key, os::Value v) { h->defaults().set(key, std::move(v)); }
  void launch() { h->launch(); }
  // A machine at `start` whose routine was last shown yesterday, with a sync folder that recorded
  // that showing and a text editor installed; the program is not started yet.
  void routineDueWithASyncFolderAndAnEditor(const std::string& start, const json& settings) {
    machine(start);
    usedBefore(settings);
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:31:00")));
    // The sync file records the showing, as before: this computer's own record of a showing never
    // finished does not count as a routine done elsewhere.
    const std::string folder = h->host().folders().home + "/Sync";
    ASSERT_TRUE(h->writeFile(folder + "/notes.txt", ""));
    set(app::kUserdefaultsSelectedFolder, os::Value::string(folder));
    sim::Machine m = h->machine();
    m.installedApplications = {{"/usr/share/applications/org.gnome.TextEditor.desktop", "Text Editor"}};
    h->setMachine(m);
  }
  // A day without routines and a password; at 10:00 the reset is asked for on the password gate.
  void passwordResetAskedAtTen() {
    json settings = daySettings();
    for (const char* list : {"morningHabits", "eveningHabits", "breakActivities"})
      settings[list] = json::array();
    machine("2024-01-02 10:00:00");
    usedBefore(settings);
    set(app::kUserdefaultsAppPassword,
        os::Value::string(*app::passwordRecord("secret", app::kPasswordIterationsAtLeast)));
    launch();
    ASSERT_TRUE(h->clickStatusItem());
    ASSERT_TRUE(h->click("btnPreferences"));
    h->answerNextAlert(0);
    h->answerNextAlert(0);
    ASSERT_TRUE(h->click("btnResetPassword"));
    ASSERT_EQ(count("password will be clear after 24 hours - 2024-01-03 10:00:00"), 1);
  }
  // A later day of use at `start` whose morning routine was last shown at `lastShown`: its list
  // shows.
  void launchIntoTheMorning(const std::string& start, const std::string& lastShown,
                            const json& settings = daySettings()) {
    machine(start);
    usedBefore(settings);
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(support::at(lastShown)));
    launch();
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  }
  // The morning list's first and only habit, once its count-down allows, done to its end (60 s) and
  // the finished screen left: the routine is done.
  void doTheMorningRoutine() {
    h->advance(30);
    ASSERT_TRUE(h->click("btnStartFirstHabit"));
    h->advance(60);
    ASSERT_TRUE(h->click("btnMain"));
    h->advance(5);
  }
  size_t timers(const char* label) { return h->host().virtualExecutor().liveTimerCount(label); }
  int stdoutCount(const std::string& line) const {
    auto out = h->console();
    return static_cast<int>(std::count(out.begin(), out.end(), line));
  }
  std::optional<os::Date> storedDate(const char* key) { return h->defaults().date(key); }
  std::string statusTitle() { return app::appdelegate() ? app::appdelegate()->statusbutton->title() : "?"; }
};

}  // namespace app_delegate_test
