#pragma once
// The application object: one per program instance, the application's delegate. It starts the
// program in two stages (the first in applicationWillFinishLaunching, the second in initialWork once
// the interface texts have been downloaded or not), decides the first screen, runs the 5-second
// scheduler (wind-down notice, the night's shut-off sequence, the morning routine), the deadline
// checks of deactivation and password expiry, the cover windows of the other screens, the meetings'
// focus blocks (app/focus/focus_block runs every block), and refuses every termination it did not
// ask for itself.
//
// Everything runs on the main queue. The three 5-second timers tick on background threads of their
// own and hand each tick to the main queue (os::MainQueueTimer). What the desktop may show is
// app/focus/enforcement's; the object forwards the front application's changes to it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/shared/HotKey.h"
#include "app/shared/build_settings.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "app/shared/url_matching.h"
#include "app/shell/day_call.h"
#include "platform/os/date.h"
#include "platform/os/main_queue_timer.h"
#include "platform/ui/application.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/responder.h"

namespace ui {
class Alert;
}

namespace app {

// The crash-report endpoint is a build setting.
inline constexpr const char* kCrashReportEndpoint = build_settings::kCrashReportEndpoint;

// The wind-down notice's built-in title.
inline constexpr const char* kShutdownNotificationTitle =
    "It's time to wrap up for the day. Your shutdown time is in 5 minutes.";

// An automatic Pomodoro offer held back by a block, a call, a meeting application or the focus
// start window is tried again this much later.
inline constexpr double kPomodoroOfferRetrySeconds = 600.0;

// The scheduler's and the deadline checks' period.
inline constexpr double kCheckInterval = 5.0;
// Labels of the timers the object arms (tests count them).
inline constexpr const char* kSchedulerTimerLabel = "scheduler";
inline constexpr const char* kReactivateTimerLabel = "reactivationCheck";
inline constexpr const char* kClearPasswordTimerLabel = "passwordExpiryCheck";

class AppDelegate : public ui::ApplicationDelegate,
                    public ui::Responder,
                    public ui::MenuDelegate,
                    public Shell {
 public:
  AppDelegate();
  ~AppDelegate() override;

  // --- fields, in the object's order
  const urlValidation validation{};
  std::shared_ptr<ui::Menu> statusBarMenu;
  ui::StatusItem* statusItem = nullptr;
  std::shared_ptr<ui::StatusBarButton> statusbutton;
  bool terminateFromSelf = false;
  // The reset shortcut, registered while held.
  std::shared_ptr<HotKey> hotKeyClearUserdefaults;
  // The stop chord, grabbed at the display server from the second start-up stage on, so that no
  // window (a dialog's modal loop) can swallow it.
  std::shared_ptr<HotKey> hotKeyStopChord;
  // The 5-second checks: the deactivation's deadline (with the scheduler's tick), the password
  // reset's, and the scheduler.
  os::MainQueueTimer timerCheckReactivateTime{kReactivateTimerLabel};
  os::MainQueueTimer timerCheckClearPasswordTime{kClearPasswordTimerLabel};
  os::MainQueueTimer timerBackgroundThread{kSchedulerTimerLabel};
  // The meeting offer while it is built and shown.
  std::shared_ptr<ui::Alert> alertSuggestFocusMode;
  bool isUserOnMeeting = false;
  // The application of the call the offer was made for.
  std::string offeredMeetingApplication;

  // --- start-up
  void applicationWillFinishLaunching() override;
  void applicationDidFinishLaunching() override;
  // The update framework is about to relaunch the application: a running focus block is handed
  // over, as at the program's own relaunch.
  void updaterWillRelaunchApplication();
  // The second stage, once the interface texts are in place; a focus block handed over by the
  // relaunch goes on before the first screen is decided.
  void initialWork();

  // --- first screen, scheduler, night and morning
  void checkWindowState();
  // Starts the one scheduler timer.
  void setBackgroundThreadTimer() override;
  // One scheduler tick (main queue): the scheduler timer's work.
  void schedulerTick();
  // Stops a running habit or activity count, on the blocking window or in the user's
  // applications (its application mode with it); the state pair stays for the caller to replace.
  void abortAllProcess();
  void shutOffMac() override;
  // The one start of a morning that is due: held back, settled without a list, or shown.
  void startHabitsCall(const DayFacts& facts, const DayCall& call);

  // --- deactivation, reactivation and password expiry
  void menuItem_Reactivate();

  // --- cover windows
  void showExtraWindows() override;
  void setframe();
  void screenChanged();

  // The machine has woken from sleep: what was promised for a wall time that passed meanwhile
  // comes now.
  void machineWoke();

  // --- termination
  bool applicationShouldTerminate() override;
  void applicationWillTerminate() override;
  // Hands a running focus block over to the next instance, then relaunches.
  void quitAndRestartApp() override;
  void menuItem_Quit() override;
  void recordWhatIsOpen() override;
  void terminateForUninstall() override;
  // Shows the preferences window (nothing while it is visible), behind the password gate when a
  // password is stored; refused while that gate still covers the blocking window.
  void menuItem_Preferences();

  // --- statistics export (AppDelegate_export.cpp)
  // Asks for a folder and copies the statistics file into it under its own name, replacing an
  // earlier copy; the statistics file's own folder is refused with a message.
  void menuItem_ExportStatistics();

  // --- focus blocks: app/focus/focus_block's FocusBlock runs them; these forward to it.
  void startFocusModeOfType(int64_t index, int64_t minutes, const std::string& intention,
                            FocusStartPath path);
  void focusModeFinished(bool fromShutOff);
  void focusModeAborted();
  void fillAllowUrlArray();
  void fillAllowAppArray();
  // The status button's look while a block of `type` runs: its colour behind the focus text.
  void setStatusButtonFocusStyle(const focusTypeEntry& type) override;
  // --- what the moment allows in front: app/focus/enforcement's Enforcement holds the desktop to
  // it; these forward to it. Application mode of a habit or activity: its applications' check, its
  // applications launched and its first allowed address opened.
  bool startTimerActivitiesAllowedApp() override;
  void stopTimerActivitiesChecks() override;

  // --- Pomodoro
  void showAutoPomodoroModeView() override;
  // The one pending automatic offer: a later one replaces it (the delayed call itself cannot be
  // cancelled, so a replaced one does nothing when it comes).
  void schedulePomodoroOffer(double seconds) override;
  // The "Edit focus modes" of the Pomodoro window.
  void showFocusPreferences() override;
  // The menu's "Start Pomodoro Mode": the Pomodoro window unless a focus block runs or the focus
  // start window shows; never retried.
  void menuShowPomodoroModeView();
  // Each change of the front application: hides what the moment does not allow and starts the
  // browser check that fits (Enforcement::frontApplicationChanged).
  void frontApplicationChanged();

  // --- the status item's menu (AppDelegate_menu.cpp)
  // The status button's action: on a left-button release (and unless the sheet discouraging the
  // default focus type shows) a new menu holding the refreshed menu screen opens under the button.
  void togglePopover(void* sender);
  void menuWillOpen(ui::Menu& menu) override;
  // Detaches the menu, so the next click reaches togglePopover again.
  void menuDidClose(ui::Menu& menu) override;
  void reloadMenu();
  // Shows the preferences window on its Settings tab (also when visible), behind the password gate
  // when a password is stored and the window was not on screen.
  void menuItem_ChangeJson();

  // --- keyboard and meetings (AppDelegate_keys.cpp, AppDelegate_meetings.cpp)
  // The blocking window's key-down handler; returns the event to pass on, nullptr for a Return
  // it acted on (the key reaches one screen, never the one its action brought up).
  const ui::Event* keyDownMonitor(const ui::Event& event);
  // Control-Shift-Command-Escape, from the grab or from a window that got it: stops a running
  // timer and hides the blocking window and the cover windows; at night it postpones the night to
  // the next start time.
  void stopChordPressed();
  // The scheduler's meeting check (AppDelegate_meetings.cpp): the call look on the status button,
  // once per call the offer of the meetings focus type (a modal alert: the scheduler keeps
  // ticking inside it), and the end of that block when microphone and cameras are idle again. No
  // offer is made in the night, and one answered after the night began starts nothing.
  void checkIsMeetingsGoingOn();

  // --- reset of all data (AppDelegate_reset.cpp)
  // The reset shortcut's action: with a password stored, the reset window and its own gate come
  // first; otherwise the question at once. Nothing while the question is open already.
  void resetAllData();
  // "Yes" wipes every stored preference and relaunches; "No" keeps everything. A sheet on the key
  // window, else a modal alert.
  void confirmResetAllData() override;

  // Status-button looks.
  void setStatusButtonOffStyle();
  void setStatusButtonCallStyle() override;
  void setStatusButtonPlainStyle() override;
  void focusTabFollowsRunningState(bool started) override;

 private:
  void repairFocusTypes();
  void readBooleanPreferences();
  void startAtLogin();
  void prepareSupportFiles();
  void replaceWithBundleCopy(const std::string& target, const char* resource, const char* type);
  void checkPasswordExpiryAtLaunch();
  void registerResetHotKey();
  void registerStopChord();
  void startPendingPomodoroOffer();
  // In step with the real time left (RealTimeDeadline::review), logged when it changes.
  void reviewReactivationDeadline();
  void reactivationDeadlineTest();
  void passwordExpiryTest();
  // A deadline that has passed: the application enabled again and restarted / the password
  // forgotten.
  void reactivateAfterDeadline();
  void clearExpiredPassword();
  // The 5-second check of whether the password reset has come due.
  void watchPasswordResetDeadline() override;
  void loadBlockingWindow();
  // What the day calls for is decided from these facts, the same for the start-up and the tick;
  // followDayCall carries the answer out.
  DayFacts dayFacts(bool starting) const;
  void followDayCall(const DayFacts& facts, const DayCall& call);
  // The morning start found nothing to show: today counts as done and the day goes on.
  void morningNeedsNoRoutine();
  // Stores now as the last-habit date, as this instance's.
  void storeMorningDate();
  // The last-habit date this instance stored: an unfinished mark beside it is this instance's own
  // showing, which the stop chord may have left, not one a restart cut short.
  std::optional<os::Date> morningStoredHere_;
  // The reset window with its own gate, in front of every window, the blocking one too.
  void showResetPasswordWindow();
  // The reset's question while it is open.
  std::weak_ptr<ui::Alert> resetQuestion;
  void showPomodoroWindow();
  // The automatic offer; a new one replaces the one pending.
  os::MainQueueTimer pomodoroOffer_{"pomodoroOffer", os::MainQueueTimer::Runs::onMainRunLoop,
                                    os::RunLoopMode::Default};
  // The meetings type's index and the matched application's file name, when one of the first
  // meetings type's applications runs.
  struct MeetingMatch {
    size_t typeIndex;
    std::string application;
  };
  std::optional<MeetingMatch> runningMeetingApplication();
  bool isInCall();
  // The offer's answer "Block everything else".
  void startMeetingsFocusBlock(size_t typeIndex, const std::string& application);
};

// The shared application's delegate if it is an AppDelegate; nullptr otherwise (and while no
// program instance runs). Main queue.
AppDelegate* appdelegate();

}  // namespace app
