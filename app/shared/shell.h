#pragma once
// What the screens and runners below the application shell ask of the application object. The
// shell's AppDelegate is the one implementation; the floors below reach it only through this.
// Main queue.
namespace app {

class Shell {
 public:
  virtual ~Shell() = default;
  // Covers every screen but the blocking window's with a cover window.
  virtual void showExtraWindows() = 0;
  // The status button's look while a call holds a routine or a break back.
  virtual void setStatusButtonCallStyle() = 0;
  // Ends this instance and starts the program again.
  virtual void quitAndRestartApp() = 0;
  // The Pomodoro window, as the end of the morning routine offers it.
  virtual void showAutoPomodoroModeView() = 0;
  // Starts the 5-second scheduler.
  virtual void setBackgroundThreadTimer() = 0;
  // Checks the password reset's deadline against the wall clock every 5 seconds, so a machine
  // that slept past it clears the password at once.
  virtual void watchPasswordResetDeadline() = 0;
  // The night's shut-off sequence: the next night screen, or none once the night is over.
  virtual void shutOffMac() = 0;
};

// The running application's delegate as a Shell; nullptr while no program instance runs.
Shell* shell();

}  // namespace app
