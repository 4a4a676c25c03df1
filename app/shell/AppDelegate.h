#pragma once
// The application object: one per program instance, the application's delegate. It starts the
// program in two stages (the first in applicationWillFinishLaunching, the second in initialWork once
// the interface texts have been downloaded or not), decides the first screen, runs the 5-second
// scheduler (wind-down notice, the night's shut-off sequence, the morning routine), the deadline
// checks of deactivation and password expiry, the cover windows of the other screens, and refuses
// every termination it did not ask for itself.
//
// Everything runs on the main queue except the three 5-second timers, each on its own background
// thread, whose actions only post their work to the main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/build_settings.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "app/shared/url_matching.h"
#include "platform/os/date.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/responder.h"

namespace app {

// The two focus types start-up guarantees.
inline constexpr const char* kDefaultFocusTypeName = "Complete anarchy! Block nothing \U0001F62C";
inline constexpr const char* kMeetingsFocusTypeName = "Meetings";
inline constexpr const char* kFocusTypeColor = "D0963C";
// The second video-meeting client (its bundle is named by its domain), the meeting web service and
// the crash-report endpoint are build settings.
inline constexpr const char* kSecondMeetingApplication = build_settings::kMeetingsSecondApplication;
inline constexpr const char* kMeetingWebAddress = build_settings::kMeetingsWebAddress;
inline constexpr const char* kCrashReportEndpoint = build_settings::kCrashReportEndpoint;

// The wind-down notice's built-in title.
inline constexpr const char* kShutdownNotificationTitle =
    "It's time to wrap up for the day. Your shutdown time is in 5 minutes.";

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
  // The reset shortcut's registration (0: none).
  uint32_t hotKeyClearUserdefaults = 0;
  os::TimerRef timerCheckReactivateTime;
  os::TimerRef timerCheckClearPasswordTime;
  os::TimerRef timerBackgroundThread;
  bool isUserOnMeeting = false;
  bool isAutoMeetingsModeStarted = false;
  std::string appUsedInAutoMeetingFocusMode;
  os::TimerRef timerAllowUrl;
  os::TimerRef timerCheckAllowedApps;
  os::TimerRef timerBlockUrl;
  std::vector<std::string> allowUrl{""};
  std::vector<std::string> defaultAllowedUrl;
  std::vector<std::string> allowAppsPath{""};
  std::vector<std::string> arrNotificationShownForApps{""};

  // --- start-up
  void applicationWillFinishLaunching() override;
  void applicationDidFinishLaunching() override;
  // The update framework is about to relaunch the application.
  void updaterWillRelaunchApplication();
  // The second stage, once the interface texts are in place.
  void initialWork();

  // --- first screen, scheduler, night and morning
  void checkWindowState();
  void checkLastHabitShowDate(os::Date lastHabitShowDate);
  // Starts the one scheduler timer.
  void setBackgroundThreadTimer() override;
  // A repeating 5-second timer on a new background thread whose firings run `action` there;
  // stored in `timer` (an older one there is only let go, not stopped).
  void setRepeatingCheckTimer(std::function<void()> action, os::TimerRef& timer, const char* label);
  // The scheduler timer's action: posts one tick to the main queue.
  static void backgroundThread();
  // One scheduler tick (main queue).
  void schedulerTick();
  void abortAllProcess();
  void shutOffMac() override;
  void startHabitsCall();

  // --- deactivation, reactivation and password expiry
  void menuItem_Reactivate();
  // The timers' actions (their own threads): hand their work to the main queue.
  static void checkFourHourActivateTime();
  static void checkTwentyFourHourActivateTime();

  // --- cover windows
  void showExtraWindows() override;
  void setframe();
  void screenChanged();

  // --- termination
  bool applicationShouldTerminate() override;
  void applicationWillTerminate() override;
  void quitAndRestartApp() override;
  void menuItem_Quit();

  // --- focus and Pomodoro
  void focusModeFinished(bool fromShutOff);
  void showFocusCompletedView();
  void showAutoPomodoroModeView() override;
  void frontApplicationChanged();

  // --- the status item, keyboard, meetings and reset (built with their own features)
  void togglePopover(void* sender);
  // The blocking window's key-down handler; returns the event to pass on.
  const ui::Event* keyDownMonitor(const ui::Event& event);
  void checkIsMeetingsGoingOn();
  void resetAllData();

  // Status-button looks.
  void setStatusButtonOffStyle();
  void setStatusButtonCallStyle() override;

 private:
  void repairFocusTypes();
  void readBooleanPreferences();
  void startAtLogin();
  void prepareSupportFiles();
  void replaceWithBundleCopy(const std::string& target, const char* resource, const char* type);
  void checkPasswordExpiryAtLaunch();
  void registerResetHotKey();
  void startPendingPomodoroOffer();
  void reactivationDeadlineTest();
  void passwordExpiryTest();
  // A deadline that has passed: the application enabled again and restarted / the password
  // forgotten.
  void reactivateAfterDeadline();
  void clearExpiredPassword();
  // The 5-second check of the password reset's deadline against the wall clock.
  void watchPasswordResetDeadline() override;
  void loadBlockingWindow();
  // During the night: a postponement that has passed is removed, else the shut-off sequence
  // starts unless its screen shows.
  void continueNight();
  // The morning start found nothing to show: today counts as done and the day goes on.
  void morningNeedsNoRoutine();
};

// The shared application's delegate if it is an AppDelegate; nullptr otherwise (and while no
// program instance runs). Main queue.
AppDelegate* appdelegate();

}  // namespace app
