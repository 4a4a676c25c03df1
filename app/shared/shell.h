#pragma once
// What the screens and runners below the application shell ask of the application object. The
// shell's AppDelegate is the one implementation; the floors below reach it only through this.
// Main queue.
#include "app/shared/state_list.h"

namespace app {

class Shell {
 public:
  virtual ~Shell() = default;
  // Covers every screen but the blocking window's with a cover window.
  virtual void showExtraWindows() = 0;
  // The status button's look while a call holds a routine or a break back.
  virtual void setStatusButtonCallStyle() = 0;
  // Ends this instance and starts the program again; a running focus block goes on in the next.
  virtual void quitAndRestartApp() = 0;
  // The quit road's end: unloads the launch agent persistently and ends this instance.
  virtual void menuItem_Quit() = 0;
  // Before the program ends, whatever ends it: the rows of what is still open (a running focus
  // block's time done, questions left unanswered), so that no end loses them. Once.
  virtual void recordWhatIsOpen() = 0;
  // The uninstall's end: this instance ends at its own request, past the quit screens.
  virtual void terminateForUninstall() = 0;
  // The Pomodoro window, as the end of the morning routine offers it.
  virtual void showAutoPomodoroModeView() = 0;
  // Starts the 5-second scheduler.
  virtual void setBackgroundThreadTimer() = 0;
  // Checks every 5 seconds whether the password reset has come due, so a machine that slept past
  // it clears the password at once.
  virtual void watchPasswordResetDeadline() = 0;
  // The night's shut-off sequence: the next night screen, or none once the night is over.
  virtual void shutOffMac() = 0;
  // The reset of all data's Yes/No question, once its password gate has been passed.
  virtual void confirmResetAllData() = 0;
  // The status button's look while a block of `type` runs: its colour behind the focus text.
  virtual void setStatusButtonFocusStyle(const focusTypeEntry& type) = 0;
  // The status button without a look: no colour, no title (a block or a call over).
  virtual void setStatusButtonPlainStyle() = 0;
  // The Pomodoro window offered again after `seconds`; it replaces an offer still pending.
  virtual void schedulePomodoroOffer(double seconds) = 0;
  // The preferences' focus tab, when it shows, and the open status menu follow a block's start or end.
  virtual void focusTabFollowsRunningState(bool started) = 0;
  // The preferences window on its focus tab, behind the password gate when it was not showing.
  virtual void showFocusPreferences() = 0;
  // A habit or activity done in the user's own applications begins its count: its applications
  // launched, its check of the front application started, its first allowed address opened.
  // False, with the reason in the log, when none of its applications could be opened: then
  // nothing was started and it is to be timed on the blocking window.
  virtual bool startTimerActivitiesAllowedApp() = 0;
  // That count ended: its checks of the front application and of the browsers stopped, none of
  // their ticks run after.
  virtual void stopTimerActivitiesChecks() = 0;
};

// The running application's delegate as a Shell; nullptr while no program instance runs.
Shell* shell();

}  // namespace app
