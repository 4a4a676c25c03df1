/*
 * Plays scripted user sessions against the program on simulated machines and turns chosen moments
 * of them into pictures. The sessions are a table of sequences: a start time, stored defaults and
 * ordered steps, whose functions act through Stage on the simulated host and its driver. takeShots
 * gives each sequence that holds a wanted name a machine of its own, launches the program there,
 * and after each step compares the screen state with the expected one before drawing the front
 * window. Steps of a sequence build on one another, so a wanted step needs the earlier ones to
 * run, and a failed one stops those after it. Problems travel as text, where an empty string means
 * success.
 */
#include "tools/quorvel-screenshots/shots.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/routine/habit_progress.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/menuViewController.h"
#include "app/shell/program.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/screen_map.h"
#include "platform/os/calendar.h"
#include "platform/sim/driver.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/typed_value.h"
#include "platform/ui/alert.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"

namespace screenshots {
namespace {

// Used both for the machine's time zone and for parsing the wall times in the table; if the two
// differed, steps that aim at a wall time would land at the wrong moment.
constexpr const char* kZone = "UTC";

// What a step does on the machine; "" when done, else why not.
struct Stage {
  // Both are references to locals of runSequence, so a Stage must not outlive the sequence it was
  // made for.
  sim::SimHost& host;
  sim::Driver& driver;

  std::string advance(double seconds) {
    // Returns a problem text only to fit in chains with the other steps; it is empty in every
    // case.
    host.advance(seconds);
    return {};
  }
  std::string advanceTo(const std::string& wallTime) {
    // Turns a wall time into a distance from now and adds that to the monotonic clock, which is
    // what the host advances by. From 20:59:50 to "2024-01-02 21:00:10" the distance is 20
    // seconds.
    auto target = os::DateFormatter("yyyy-MM-dd HH:mm:ss", kZone, "en_US_POSIX").date(wallTime);
    if (!target) return "not a wall time: " + wallTime;
    double ahead = target->since(host.wallNow());
    // Time cannot run backwards, so an earlier target is a problem of the script. The present
    // moment itself is accepted and gives a distance of 0.
    if (ahead < 0) return wallTime + " has passed";
    host.advanceTo(host.monotonicNow() + ahead);
    return {};
  }
  std::string click(const std::string& name) { return driver.click(name); }
  // The status menu's Quit row.
  std::string quit() {
    // The row exists for the driver once the menu is open, so the status item is clicked first.
    // The check at the end catches a click that went through without opening the quit window.
    std::string problem = driver.statusItemClick();
    if (problem.empty()) problem = driver.click("btnQuit");
    if (!problem.empty()) return problem;
    return app::quittingWcObj ? std::string() : "no quit window";
  }
  // The status menu as the tray icon opens it, with office mode on, a focus block running until
  // 17:05 and the pointer over the Preferences row.
  std::string statusMenu() {
    // Office mode and the block are set before the menu is opened, and the pointer is moved after
    // it, since the row must exist to be entered.
    host.virtualExecutor().runInMain([] {
      app::isOfficeModeEnabled = true;
      // With no focus types the index below would be -1. This return leaves only the lambda: the
      // menu is still opened, without a running block.
      if (app::arrFocusType.empty()) return;
      const auto until =
          os::DateFormatter("yyyy-MM-dd HH:mm:ss", kZone, "en_US_POSIX").date("2024-01-02 17:05:00");
      // The length is worked out from the machine's clock rather than written down. At 09:00 it is
      // 29100 seconds, which rounds to 485 minutes and ends the block at 17:05.
      const double seconds = until ? until->since(os::Host::current().clock().now()) : 0;
      app::focusBlock().start(static_cast<int64_t>(app::arrFocusType.size() - 1),
                              static_cast<int64_t>(std::lround(seconds / 60)), "",
                              app::FocusStartPath::startScreen);
    });
    std::string problem = driver.statusItemClick();
    if (!problem.empty()) return problem;
    host.virtualExecutor().runInMain([] {
      auto menu = app::menuViewControllerObj();
      // The row is held weakly, so it has to be locked; if the menu or the row is gone, the step
      // goes on and the picture merely lacks the highlight.
      auto row = menu ? menu->boxPreferences.lock() : nullptr;
      if (!row) return;
      ui::Event enter = ui::Event::mouse(ui::EventType::mouseEntered, {}, row->window());
      row->mouseEntered(enter);
    });
    // Lets the work the pointer set off finish before the step ends and the state is read.
    host.runUntilIdle();
    return {};
  }
  // A "Deep work" block started at 09:00 for 25 minutes, as its start screen starts it.
  std::string focusBlock() {
    host.virtualExecutor().runInMain([] {
      // Inserted at the front, so the type has index 0. The start below relies on that, and so
      // does the later click on btnFocusRow0 in the focus-abort step.
      app::arrFocusType.insert(app::arrFocusType.begin(),
                               app::focusTypeEntry{.name = "Deep work", .color = "3C7DD0", .isOn = false});
      // 25 minutes from 09:00 ends the block at 09:25, which the advances of the focus-abort and
      // focus-completed steps are counted against.
      app::focusBlock().start(0, 25,
                              "Draft the quarterly report: the numbers, the summary and the next steps",
                              app::FocusStartPath::startScreen);
    });
    host.runUntilIdle();
    return {};
  }
  // The focus start window for the type that blocks nothing, with the sheet its start screen
  // presents for it.
  std::string discourageDefaultType() {
    host.virtualExecutor().runInMain([] {
      // The default type is taken to be the last of the list. The size is cast before the
      // subtraction, so an empty list gives -1 and not a huge unsigned number.
      const int64_t last = static_cast<int64_t>(app::arrFocusType.size()) - 1;
      app::showStartingFocusMode(last, app::kDefaultFocusTypeName);
      auto sheet = app::getDiscourageDefaultFocusVcObject();
      // The sheet is attached before resetData is called on it, and both are skipped if either
      // controller is missing; the check after the lambda then reports that.
      if (auto start = app::startingFocusModeVcObj(); start && sheet) {
        start->presentAsSheet(sheet);
        sheet->resetData();
      }
    });
    host.runUntilIdle();
    // Having the sheet's controller is not enough: it must be attached to a window, because
    // blockingWindow reaches a sheet through its parent.
    return app::discourageDefaultFocusVcObj && app::discourageDefaultFocusVcObj->sheetWindow() ? std::string()
                                                                                               : "no sheet";
  }
  // Appends `rows` to the program's statistics file.
  std::string addStatistics(const std::string& rows) {
    // The path follows the simulated host's own folders and bundle identifier, so the rows land in
    // that machine's file system.
    const std::string path =
        host.folders().applicationSupport + "/" + host.bundle().identifier + "/qvrlStats.csv";
    std::optional<std::string> text = host.files().contents(path);
    // The file must exist already, since the new rows go after its present text. A missing file
    // gives the same problem text as a failed write.
    if (!text || !host.files().writeFile(path, *text + rows)) return "cannot write " + path;
    return {};
  }
};

// One picture and the way to it. The name is both the command-line name and the picture's file
// name, so it has to be unique over all sequences.
struct Step {
  const char* name;
  const char* description;
  std::pair<const char*, const char*> state;  // currentState, currentAction
  // Starts from whatever the step before it left on the screen, and returns an empty string or the
  // reason it could not finish.
  std::function<std::string(Stage&)> drive;
};

nlohmann::json habit(const char* name, int seconds) {
  return nlohmann::json{{"name", name}, {"durationSeconds", seconds}, {"videoUrl", nlohmann::json::array()}};
}

// The first habit has a video (its panel and the mascot above the title), the second a long name
// (its start button wraps), the third a count to log.
nlohmann::json settings() {
  // Its 120 seconds are spread over the steps of the morning sequence, so a new length here means
  // new advances there.
  nlohmann::json stretch = habit("Stretch", 120);
  stretch["videoUrl"] = {"https://www.youtube.com/watch?v=quorvel0001"};
  nlohmann::json water = habit("Drink a glass of water", 60);
  // The two added keys make this the habit that asks for a count; the log-quantity step reaches it
  // as the third of the morning.
  water["logQuantity"] = true;
  water["logQuantityQuestion"] = "How many glasses of water did you drink with <activity>?";
  // The sequences are timed against these values: mornings start at 07:30, the night sequences
  // start ten seconds before 21:00, and break-start advances 50 * 60 = 3000 seconds to meet
  // breakAfterMinutes. Change a value here and the matching sequence has to follow.
  return {
      {"morningHabits",
       {stretch, habit("Plan the day: the three things that matter most and the first step of each", 300),
        water, habit("Read", 300)}},
      {"eveningHabits", {habit("Tidy the desk", 300), habit("Write tomorrow's list", 180)}},
      {"breakActivities", {habit("Walk around", 300)}},
      {"breakAfterMinutes", 50},
      {"startTime", "07:30"},
      {"shutOffTime", "21:00"},
  };
}

// One machine from its start; its steps run in order, each followed by its picture.
struct Sequence {
  // Written as yyyy-MM-dd HH:mm:ss and read in kZone.
  const char* start;  // local wall time
  nlohmann::json defaults;
  std::vector<Step> steps;
};

// A machine past its first run, the routine last shown at `lastShown`.
nlohmann::json usedDefaults(const char* lastShown) {
  // The inner double braces build an object of a type name and a value, such as {"bool": true},
  // which is the form sim::typedValueFromJson is given in runSequence. With single braces it would
  // be an array. The date decides whether the morning routine is still due: the sequences pass the
  // day before to get it at 07:30, and the same morning to have it behind them at 09:00.
  return {
      {"kUserdefaultsFirstRun", {{"bool", true}}},
      {"kUserdefaultsIsAppEnabled", {{"bool", true}}},
      {"kUserdefaultsPromptToRememberHabit", {{"bool", false}}},
      {"kUserdefaultsPomodoroModeEnabled", {{"bool", false}}},
      {"UserdefaultsLastHabitShowDate", {{"date", lastShown}}},
  };
}

// The same with the user's own focus type "Deep work" first in the status menu.
nlohmann::json withDeepWork(nlohmann::json defaults) {
  nlohmann::json deepWork = {{"name", "Deep work"},
                             {"color", "3C96D0"},
                             {"appsArray", nlohmann::json::array()},
                             {"urlsArray", nlohmann::json::array()},
                             {"isAllowedAllApps", true},
                             {"isAllowedAllUrls", true}};
  // The explicit json::array keeps the single type a list of one element, and the wrapper names
  // the value's type as the other defaults do.
  defaults["kUserdefaultsArrFocusTypes"] =
      nlohmann::json::object({{"array", nlohmann::json::array({deepWork})}});
  return defaults;
}

// A record of the password "open sesame" (PBKDF2-HMAC-SHA-256, 10000 rounds).
constexpr const char* kStoredPassword =
    "pbkdf2-sha256$10000$cXVvcnZlbC1zY2VuYXJpbw==$LS7oZwmOkdS97hMkZPbNwKnP7k57+G60rCePsRh8kmU=";

std::vector<Sequence> sequences() {
  nlohmann::json guarded = usedDefaults("2024-01-01 07:30:00");
  // The only difference from the plain morning defaults, so a password is asked for in that
  // sequence and not in the others.
  guarded["kUserdefaultsAppPassword"] = {{"string", kStoredPassword}};
  // Steps that can follow from one another share a machine; a picture that needs another past gets
  // its own entry. Within an entry the order matters, because times and clicks go on from the step
  // before. Expected states are part of the script: a step that ends in another state fails.
  return {
      {"2024-01-02 10:00:00",
       nlohmann::json::object(),
       {{"welcome",
         "First run: the welcome and its short intro activity",
         {"_BREATHING_", "_READY_"},
         [](Stage&) { return std::string(); }}}},
      {"2024-01-02 07:30:00",
       usedDefaults("2024-01-01 07:30:00"),
       {{"morning-list",
         "The morning's habit list, before the first habit starts",
         {"_MORNING_HABIT_", "_READY_"},
         // Past the reflection count-down, when the start button shows.
         [](Stage& s) { return s.advance(30); }},
        {"habit-timer",
         "A habit running: its count-down",
         {"_MORNING_HABIT_", "_RUNNING_"},
         [](Stage& s) {
           std::string problem = s.click("btnStartFirstHabit");
           // 45 of the habit's 120 seconds pass here and leave 75 on the count-down; the next step
           // advances by exactly those 75 to finish it.
           return problem.empty() ? s.advance(45) : problem;
         }},
        {"habit-finished",
         "A habit finished, with the routine's progress",
         {"_MORNING_HABIT_", "_FINISHED_"},
         [](Stage& s) { return s.advance(75); }},
        {"next-habit-quiz",
         "The quiz that asks which habit comes next",
         {"_MORNING_HABIT_", "_FINISHED_"},
         [](Stage& s) {
           // Sets the draw by hand before the click, so that the quiz does not depend on chance.
           // The shut-off step sets it to 0 for the opposite reason.
           if (auto finished = app::thirdVcObj())
             finished->randomIntToRememberNextHabit = app::kRememberNextHabitDraw;
           return s.click("btnMain");
         }},
        {"next-habit-quiz-answered",
         "The quiz once a habit is chosen: the answer and the next habit's start",
         {"_MORNING_HABIT_", "_FINISHED_"},
         [](Stage& s) { return s.driver.choose("popupBtnHabits", "Read"); }}}},
      {"2024-01-02 07:30:00",
       usedDefaults("2024-01-01 07:30:00"),
       {{"log-quantity",
         "A habit with a count to log, when it ends",
         {"_MORNING_HABIT_", "_FINISHED_"},
         [](Stage& s) {
           s.advance(30);
           std::string problem = s.click("btnStartFirstHabit");
           // Past the first two habits to the one with a count.
           for (double seconds : {121, 301}) {
             if (problem.empty()) problem = s.advance(seconds);
             if (problem.empty()) problem = s.click("btnMain");
           }
           // One second past the 60 of "Drink a glass of water", so it has ended and its question
           // shows.
           return problem.empty() ? s.advance(61) : problem;
         }}}},
      {"2024-01-02 07:30:00",
       usedDefaults("2024-01-01 07:30:00"),
       {{"abort-count-down",
         "The ten seconds to reflect before an abort",
         {"_ABORT_", "_FINISHED_"},
         [](Stage& s) {
           // From the first habit's finished screen.
           std::string problem = s.advance(30);
           if (problem.empty()) problem = s.click("btnStartFirstHabit");
           // The whole length of the first habit, so the abort starts from a finished habit and
           // the state keeps _FINISHED_ as its action.
           if (problem.empty()) problem = s.advance(120);
           if (problem.empty()) problem = s.click("btnAbort");
           // Three of the ten seconds, so the count-down is caught while it runs. The next step
           // adds the other seven.
           return problem.empty() ? s.advance(3) : problem;
         }},
        {"abort-reason",
         "Why the abort: a reason and its panel",
         {"_ABORT_", "_FINISHED_"},
         [](Stage& s) {
           std::string problem = s.advance(7);
           // The reason is chosen before anything is typed, because the text field belongs to the
           // panel of this reason.
           if (problem.empty()) problem = s.driver.choose("popUpBtnReasons", "The app is broken");
           return problem.empty()
                      ? s.driver.type("textViewAppBroken", "The list froze after the second habit.")
                      : problem;
         }}}},
      {"2024-01-02 07:30:00",
       guarded,
       {{"password-gate",
         "The password before a routine's abort, after a wrong one",
         {"_MORNING_HABIT_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.advance(5);
           if (problem.empty()) problem = s.click("btnAbort");
           // One character more than the stored password "open sesame", so btnOk is refused and
           // the screen stays at _MORNING_HABIT_/_READY_, as the expected state demands.
           if (problem.empty()) problem = s.driver.type("textFieldPassword", "open sesame?");
           return problem.empty() ? s.click("btnOk") : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"quit-count-down",
         "Quitting: ten seconds to change one's mind",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.quit();
           // Three seconds here and seven in the next step make up the ten of the count-down,
           // after which a reason can be given.
           return problem.empty() ? s.advance(3) : problem;
         }},
        {"quit-reason",
         "Quitting: the reason",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.advance(7);
           if (problem.empty()) problem = s.driver.choose("popUpBtnReasons", "Something else");
           return problem.empty() ? s.driver.type("textView", "Taking the week off.") : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"status-menu",
         "The status menu: a focus block running, office mode on, the pointer on a row",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) { return s.statusMenu(); }}}},
      {"2024-01-02 09:00:00",
       withDeepWork(usedDefaults("2024-01-02 07:30:00")),
       {{"focus-start",
         "Starting a focus block: how long, and what for",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.driver.statusItemClick();
           // Row 0 is "Deep work", which withDeepWork put into this machine's defaults.
           if (problem.empty()) problem = s.click("btnFocusRow0");
           if (problem.empty()) problem = s.driver.type("textFieldHourValue", "001");
           if (problem.empty()) problem = s.driver.type("textFieldMinutesValue", "30");
           return problem.empty() ? s.driver.type("textViewQuestion", "Draft the quarterly report") : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"focus-abort",
         "Aborting a focus block: ten seconds and a reason",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.focusBlock();
           // Brings the clock to 09:20, with five minutes of the block left. Clicking the running
           // block's row in the menu then opens its abort.
           if (problem.empty()) problem = s.advance(20 * 60);
           if (problem.empty()) problem = s.driver.statusItemClick();
           if (problem.empty()) problem = s.click("btnFocusRow0");
           return problem.empty() ? s.advance(3) : problem;
         }},
        {"focus-completed",
         "A focus block done: what was achieved, what distracted",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           // The cancel comes at 09:20:03 and keeps the block alive. Five more minutes lead to
           // 09:25:03, just past its end, so the completed window is the one that shows.
           std::string problem = s.click("btnCancel");
           // Its length timer ends the block meanwhile, at 09:25.
           if (problem.empty()) problem = s.advance(5 * 60);
           if (problem.empty())
             problem =
                 s.driver.type("textViewAchieve", "The numbers and the summary, the next steps half done.");
           return problem.empty() ? s.driver.type("textViewDistractions", "Mail, twice.") : problem;
         }},
        {"discourage-default",
         "Starting the focus type that blocks nothing: are you sure?",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           // Leaves the completed window first; otherwise it could still be the front window when
           // the sheet is to be drawn.
           std::string problem = s.click("btnTakeBreak");
           return problem.empty() ? s.discourageDefaultType() : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"pomodoro",
         "The Pomodoro window: what to achieve in the next 25 minutes, and with which focus type",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.driver.statusItemClick();
           if (problem.empty()) problem = s.click("btnStartPomodoroMode");
           return problem.empty() ? s.driver.type("textViewAchieve", "Draft the quarterly report") : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"preferences-password",
         "The preferences' Password tab, a first password typed twice",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.driver.statusItemClick();
           if (problem.empty()) problem = s.click("btnPreferences");
           // The tabs are addressed by number: tab3 is Password here, and the two sequences below
           // use tab2 for Settings and tab1 for Focus.
           if (problem.empty()) problem = s.click("tab3");
           if (problem.empty()) problem = s.driver.type("textFieldNewPassword", "open sesame");
           // The same text as in the field above, so the picture shows two matching entries.
           // Nothing is saved in this step.
           return problem.empty() ? s.driver.type("textFieldConfirmPassword", "open sesame") : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"preferences-settings",
         "The preferences' Settings tab: the settings document as JSON text, checked before it is stored",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.driver.statusItemClick();
           if (problem.empty()) problem = s.click("btnPreferences");
           if (problem.empty()) problem = s.click("tab2");
           return problem.empty() ? s.click("btnAdvanced") : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"preferences-focus-types",
         "The preferences' Focus tab: a focus type with its allowed applications and web sites",
         {"_NOTHING_", "_READY_"},
         [](Stage& s) {
           std::string problem = s.driver.statusItemClick();
           if (problem.empty()) problem = s.click("btnPreferences");
           if (problem.empty()) problem = s.click("tab1");
           if (problem.empty()) problem = s.click("btnAddFocusType");
           if (problem.empty()) problem = s.driver.type("textFieldFocusType", "Deep work");
           if (problem.empty()) problem = s.click("btnAdd");
           // Switched to selected sites before any address is added. btnAdd serves twice over: it
           // confirms the new type above and each address below.
           if (problem.empty()) problem = s.click("radioBtnAllowSelectedUrls");
           if (problem.empty()) problem = s.click("btnAddUrl");
           if (problem.empty()) problem = s.driver.type("textField", "*docs.example.com*");
           if (problem.empty()) problem = s.click("btnAdd");
           if (problem.empty()) problem = s.click("btnAddUrl");
           if (problem.empty()) problem = s.driver.type("textField", "*wikipedia.org*");
           return problem.empty() ? s.click("btnAdd") : problem;
         }}}},
      {"2024-01-02 09:00:00",
       usedDefaults("2024-01-02 07:30:00"),
       {{"break-start",
         "A break starts after 50 minutes of work",
         {"_ACTIVITY_", "_READY_"},
         [](Stage& s) { return s.advance(50 * 60); }}}},
      {"2024-01-02 20:59:50",
       usedDefaults("2024-01-02 07:30:00"),
       {{"focus-summary",
         "The day's focus summary, the night's first screen, revealed",
         {"_FOCUS_SUMMARY_", "_READY_"},
         [](Stage& s) {
           // The rows go in before the clock passes 21:00, so they are on file when the summary
           // opens. Each holds its end time, name, length in seconds and start time, and these
           // have to agree: 09:00 to 09:25 is 1500. The three focus blocks add up to 6000 seconds,
           // or 100 minutes, and the two breaks to 420. The rows are not in order of time, and
           // each ends in a newline so that the next starts a line of its own.
           std::string problem = s.addStatistics(
               "focus block,2024-01-02 09:25:00,Deep work,1500,,,2024-01-02 09:00:00,Quarterly report "
               "draft,Mail "
               "twice,,\n"
               "break,2024-01-02 10:15:00,Walk around,300,,,2024-01-02 10:10:00,,,,\n"
               "break,2024-01-02 14:05:00,Stretch the neck the shoulders and the back,120,,,2024-01-02 "
               "14:03:00,,,,\n"
               "focus block,2024-01-02 11:50:00,Deep work,3000,,,2024-01-02 11:00:00,Reviewed two "
               "chapters,,,\n"
               "focus block,2024-01-02 15:25:00,Admin,1500,,,2024-01-02 15:00:00,Inbox to zero,Phone,,\n");
           // Ten seconds past the shutOffTime of the settings, so the night has begun.
           if (problem.empty()) problem = s.advanceTo("2024-01-02 21:00:10");
           return problem.empty() ? s.click("btnClickHere") : problem;
         }}}},
      {"2024-01-02 20:59:50",
       usedDefaults("2024-01-02 07:30:00"),
       {{"shut-off",
         "The shut-off screen for the night",
         // The action the evening routine's last habit left.
         {"_SHUTOFFMAC_", "_RUNNING_"},
         // The night as it comes: the focus summary, its Continue, the evening routine.
         [](Stage& s) {
           std::string problem = s.advanceTo("2024-01-02 21:00:10");
           if (problem.empty()) problem = s.click("btnContinue");
           if (problem.empty()) problem = s.advance(20);
           if (problem.empty()) problem = s.click("btnStartFirstHabit");
           // The evening's habits are run to their ends: 300 seconds for "Tidy the desk" here and
           // 180 for the last one below, after which the shut-off screen comes.
           if (problem.empty()) problem = s.advance(300);
           // Keeps the next-habit quiz out of the way, so that btnMain leads straight to the
           // second habit. The controller is looked up now because it belongs to the finished
           // screen.
           if (auto finished = app::thirdVcObj()) finished->randomIntToRememberNextHabit = 0;
           if (problem.empty()) problem = s.click("btnMain");
           return problem.empty() ? s.advance(180) : problem;
         }},
        {"shut-off-emergency",
         "The emergency unlock: thirty seconds to reflect and an explanation",
         {"_SHUTOFFMAC_", "_RUNNING_"},
         [](Stage& s) {
           std::string problem = s.click("btnGetAccessNow");
           if (problem.empty())
             problem = s.driver.type("textView", "The server at work is down and I am on call.");
           // 12 of the thirty seconds have passed when this is drawn. The next step adds 20, which
           // makes 32, so the unlock is on offer by then.
           return problem.empty() ? s.advance(12) : problem;
         }},
        {"shut-off-unlock",
         "The emergency unlock offered once the thirty seconds are over",
         {"_SHUTOFFMAC_", "_RUNNING_"},
         [](Stage& s) { return s.advance(20); }}}},
  };
}

bool wanted(const Options& options, const std::string& name) {
  // An empty list stands for every picture, not for none.
  return options.only.empty() ||
         std::find(options.only.begin(), options.only.end(), name) != options.only.end();
}

// The front visible window of the highest level: the blocking window while a screen shows, else
// the quit, the Pomodoro, the preferences or a focus window while it shows; its sheet while one is
// attached.
ui::Window* blockingWindow() {
  ui::Window* best = nullptr;
  // The comparison is strict, so among windows of the same level the first one listed stays the
  // choice. With no visible window the result is null, which the caller reports.
  for (ui::Window* w : sim::Driver::visibleWindows())
    if (!best || w->levelValue() > best->levelValue()) best = w;
  // A sheet on it is what the user faces.
  while (best && best->attachedSheet()) best = best->attachedSheet();
  return best;
}

QImage draw(const std::string& name, ui::Window& window, const Options& options) {
  const QSize screenSize = options.screenSize;
  desktop::Renderer renderer;
  // A Qt screen of the machine's size shows the window full screen as the program would; on
  // another (a test's) the window is placed by its own frame, so the picture has the same size.
  renderer.qtScreenFor = [screenSize](const ui::Screen&) -> QScreen* {
    // Returning null tells the renderer that no Qt screen fits, as happens when the plain
    // off-screen platform has another size.
    for (QScreen* s : desktop::orderedScreens())
      if (s->geometry().size() == screenSize) return s;
    return nullptr;
  };
  QWidget* top = renderer.render(window);
  // Polish and layout, but no timers: a GIF stays on its first frame.
  QCoreApplication::sendPostedEvents();
  // A null image stands for a window that could not be rendered; the size check in runSequence
  // turns it into a problem.
  QImage image = top ? top->grab().toImage() : QImage();
  // Called while the renderer and its widgets still exist, since both go away when this function
  // returns.
  if (top && options.inspect) options.inspect(name, window, renderer);
  // A window smaller than the screen (the quit or preferences window) stands where it is, on a plain desktop.
  if (!image.isNull() && image.size() != screenSize && image.width() <= screenSize.width() &&
      image.height() <= screenSize.height()) {
    // Only images that fit the screen both ways are placed on a desktop. A larger one is returned
    // as it is and fails the caller's size check.
    QImage desk(screenSize, QImage::Format_ARGB32);
    desk.fill(QColor(0x3b, 0x42, 0x52));
    const ui::Rect f = window.frame();
    QPainter painter(&desk);
    // Window frames count y upwards from the bottom of the screen, Qt from the top downwards. On a
    // screen 800 high, a frame whose maxY is 600 is drawn with its top at 200.
    painter.drawImage(QPoint(static_cast<int>(f.minX()), static_cast<int>(screenSize.height() - f.maxY())),
                      image);
    // Painting has to be finished before the image is handed on.
    painter.end();
    image = desk;
  }
  return image;
}

std::string stateText() {
  // Gives "action/state" pairs in the form runSequence builds from a step, such as
  // "_MORNING_HABIT_/_READY_", so the two can be compared as strings.
  auto state = app::screenState();
  return state ? std::string(state->first) + "/" + std::string(state->second) : std::string("no instance");
}

void runSequence(const Sequence& sequence, const Options& options, std::vector<Shot>& out) {
  // One wanted step is enough to run the whole sequence, as later steps depend on earlier ones.
  // Without one, no machine is built at all.
  bool any = std::any_of(sequence.steps.begin(), sequence.steps.end(),
                         [&](const Step& step) { return wanted(options, step.name); });
  if (!any) return;

  sim::MachineOptions machineOptions;
  machineOptions.timeZone = kZone;
  machineOptions.resourcesPath = QUORVEL_RESOURCES_DIR;
  machineOptions.screens = {
      ui::Screen{1, ui::Rect(0, 0, options.screenSize.width(), options.screenSize.height())}};
  // A start that cannot be parsed leaves the machine's default time in place.
  if (auto start = os::DateFormatter("yyyy-MM-dd HH:mm:ss", kZone, "en_US_POSIX").date(sequence.start))
    machineOptions.startWallTime = *start;
  sim::SimHost host(machineOptions);

  // Nothing else runs on the machine: no front application to hand the screens to.
  sim::Machine machine = host.machine();
  machine.frontApplication.clear();
  machine.runningApplications.clear();
  host.setMachine(std::move(machine));

  std::string hostProblems;
  // Collects errors the host reports while the program runs, so that they end up in the problem of
  // the step that caused them.
  host.setEventObserver([&](const sim::Event& e) {
    if (e.value("event", std::string()) == "error")
      hostProblems += e.value("step", std::string()) + ": " + e.value("text", std::string()) + "; ";
  });
  // No step expects an alert. One that nobody answers is noted as a problem and answered with 0,
  // so the run can go on.
  host.setUnansweredAlertHandler([&](ui::Alert& alert) {
    hostProblems += "unexpected alert: " + alert.messageText + "; ";
    return 0;
  });

  std::string setupProblem;
  // Goes on after a bad value and gathers all the reasons, so one run shows every faulty default.
  for (const auto& [key, json] : sequence.defaults.items()) {
    std::string why;
    if (auto value = sim::typedValueFromJson(json, &why))
      host.defaults().set(key, std::move(*value));
    else
      setupProblem += key + ": " + why + "; ";
  }
  // The settings are stored as JSON text, not as a typed value. Like the defaults above, they must
  // be in place before the launch, so that the program starts with them.
  host.defaults().set("kUserdefaultsSelectedJson", os::Value::string(settings().dump()));

  sim::Driver driver(host);
  Stage stage{host, driver};
  // With faulty defaults the program is not launched; each step then carries the setup problem as
  // its result.
  if (setupProblem.empty()) {
    host.launch(app::quorvelProgram());
    host.runUntilIdle();
  }

  bool stopped = !setupProblem.empty();
  for (const Step& step : sequence.steps) {
    Shot shot{step.name, step.description, {}, {}, {}};
    if (stopped) {
      shot.problem = setupProblem.empty() ? "an earlier step failed" : setupProblem;
    } else {
      // Emptied before each step, so a problem counts against one step only.
      hostProblems.clear();
      std::string problem = step.drive(stage);
      shot.state = stateText();
      std::string expected = std::string(step.state.first) + "/" + step.state.second;
      // Later steps build on this one.
      stopped = !problem.empty() || shot.state != expected;
      if (problem.empty() && shot.state != expected)
        problem = "the screen shows " + shot.state + ", not " + expected;
      ui::Window* window = problem.empty() ? blockingWindow() : nullptr;
      if (problem.empty() && !window) problem = "no window is visible";
      if (problem.empty()) shot.image = draw(step.name, *window, options);
      // Catches a null image too, whose size is 0x0.
      if (problem.empty() && shot.image.size() != options.screenSize)
        problem = "the picture is " + std::to_string(shot.image.width()) + "x" +
                  std::to_string(shot.image.height()) + ", not the screen's size";
      problem += hostProblems;
      shot.problem = problem;
      // Dropped only after the size check, so a caller that wants no images still learns of bad
      // ones.
      if (!options.keepImages) shot.image = QImage();
    }
    // Steps that ran only to prepare a wanted one are left out, along with their problems.
    if (wanted(options, shot.name)) out.push_back(std::move(shot));
  }

  // Both handlers refer to hostProblems, which is declared after the host and so destroyed before
  // it. They are replaced here, so nothing the host does while it is torn down can write to a
  // string that is gone.
  host.setEventObserver(nullptr);
  host.setUnansweredAlertHandler([](ui::Alert&) { return 0; });
}

}  // namespace

std::vector<std::string> shotNames() {
  std::vector<std::string> names;
  // Names come from the same table that takeShots runs, in the same order, so a new step is known
  // to the command line without a second list.
  for (const Sequence& sequence : sequences())
    for (const Step& step : sequence.steps) names.push_back(step.name);
  return names;
}

std::vector<Shot> takeShots(const Options& options) {
  std::vector<Shot> out;
  // Each sequence starts on a fresh machine, so a failure in one does not carry over to the next,
  // and the results keep the order of the table.
  for (const Sequence& sequence : sequences()) runSequence(sequence, options, out);
  return out;
}

}  // namespace screenshots
