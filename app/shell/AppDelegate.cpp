/*
 * Guards how the program may end and tidies up when it does. A termination request is refused
 * unless `terminateFromSelf` was set just before, which the quit, relaunch, uninstall and updater
 * roads each do. Once termination goes ahead, open work is recorded and the timers and blocking
 * are stopped. Other modules reach this object through appdelegate().
 */
#include "app/shell/AppDelegate.h"

#include "app/controls/view_extensions.h"
#include "app/focus/enforcement.h"
#include "app/focus/focus_block.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/routine/ViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/launch_agent.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace app {

// Gives null before the application runs or when its delegate is of another type, so callers must
// check the result.
AppDelegate* appdelegate() {
  if (!ui::Application::isRunning()) return nullptr;
  return dynamic_cast<AppDelegate*>(ui::Application::shared().delegate());
}

AppDelegate::AppDelegate() {
  statusItem = &ui::Application::shared().statusItem();
  statusItem->length = ui::StatusItem::variableLength;
  // Reached by name through the responder chain: the status button has no target.
  setActionHandler("togglePopover:", [this](void* sender) { togglePopover(sender); });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::machineWoke() { focusBlock().machineWoke(); }

// --- termination, relaunch and quit ----------------------------------------------------------

bool AppDelegate::applicationShouldTerminate() {
  os::Host::current().console().print("applicationShouldTerminate");
  if (terminateFromSelf) {
    // The permission is good for one request: it is cleared here, so a later request from
    // elsewhere is refused again.
    terminateFromSelf = false;
    return true;
  }
  return false;
}

void AppDelegate::applicationWillTerminate() {
  addLog("Application Will Terminate");
  os::Host::current().console().print("applicationWillTerminate");
  recordWhatIsOpen();
  // A worker thread lives as long as its timer: stopped here, the process ends without waiting.
  for (os::MainQueueTimer* timer :
       {&timerBackgroundThread, &timerCheckReactivateTime, &timerCheckClearPasswordTime})
    timer->stop();
  enforcement().stop();
  focusBlock().stopTimers();
  pomodoroOffer_.stop();
  // The main view controller may not exist, and then there is no break schedule to stop.
  if (const auto& blocking = screenControllers().mainViewControllerObj.value) blocking->breakSchedule.stop();
}

void AppDelegate::quitAndRestartApp() {
  // The focus block hands over its state before the relaunch is requested and this instance is
  // told to end.
  focusBlock().handOverForRelaunch();
  // The host starts the program again with an argument vector, once this instance has ended.
  os::Host::current().relaunch();
  terminateFromSelf = true;
  ui::Application::shared().terminate();
}

void AppDelegate::recordWhatIsOpen() {
  // Null when there is no quantity window, so there is no unanswered question to record.
  if (auto quantity = logQuantityVcObj()) quantity->recordUnanswered();
  focusBlock().programEnds();
}

void AppDelegate::menuItem_Quit() {
  addLog("App quit clicked by user");
  // Of the roads out in this class, only this one unloads the launch agent.
  unloadLaunchAgent();
  // Must be set before terminate(), or applicationShouldTerminate would refuse the request.
  terminateFromSelf = true;
  ui::Application::shared().terminate();
}

void AppDelegate::terminateForUninstall() {
  terminateFromSelf = true;
  ui::Application::shared().terminate();
}

void AppDelegate::updaterWillRelaunchApplication() {
  addLog("updater Will Relaunch Application");
  focusBlock().handOverForRelaunch();
  // No terminate() here: the flag stays set until the termination request that follows uses it up.
  terminateFromSelf = true;
}

}  // namespace app
