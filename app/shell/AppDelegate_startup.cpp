// Start-up: the first stage (up to the download of the interface texts) and the second stage.
#include <cmath>
#include <ctime>
#include <optional>
#include <string>

#include "app/focus/focus_block.h"
#include "app/leaving/abort_road.h"
#include "app/shared/AVMonitor.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/launch_agent.h"
#include "app/shared/login_item.h"
#include "app/shared/password_store.h"
#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/program.h"
#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/os/notifications.h"
#include "platform/os/url.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/event.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

namespace app {

void AppDelegate::applicationWillFinishLaunching() {
  os::Host& host = os::Host::current();

  // 1. Software update: its relaunch must be let through.
  host.updater().setWillRelaunchHandler([] {
    if (AppDelegate* d = appdelegate()) d->updaterWillRelaunchApplication();
  });

  // 2. Observers, never removed. They find the delegate afresh: a relaunch makes a new one.
  host.workspaceCenter().addObserver(os::notification_names::kDidActivateApplication, nullptr,
                                     [](const os::Notification&) {
                                       if (AppDelegate* d = appdelegate()) d->frontApplicationChanged();
                                     });
  host.workspaceCenter().addObserver(os::notification_names::kDidWake, nullptr, [](const os::Notification&) {
    if (AppDelegate* d = appdelegate()) d->machineWoke();
  });
  host.defaultCenter().addObserver(os::notification_names::kScreenParametersChanged, nullptr,
                                   [](const os::Notification&) {
                                     if (AppDelegate* d = appdelegate()) d->screenChanged();
                                   });

  // 3. Focus types.
  repairFocusTypes();

  // 4. Always-blocked web sites.
  if (std::optional<os::Value::Array> stored = host.defaults().array(kUserdefaultsArrBlockedUrls)) {
    std::vector<std::string> urls;
    bool allText = true;
    for (const os::Value& v : *stored) {
      if (const std::string* s = v.asString()) {
        urls.push_back(*s);
      } else {
        allText = false;
        break;
      }
    }
    if (allText) arrBlockedUrls = std::move(urls);
  }

  // 5. First-run date.
  if (!host.defaults().has(kUserdefaultsFirstRunDate))
    host.defaults().set(kUserdefaultsFirstRunDate, os::Value::date(host.clock().now()));

  // 6. Preferences.
  readBooleanPreferences();

  // 7. Start at login: the autostart entry and the user unit (fsync'd writes, systemctl's runs) show
  // in no window, so they wait for the first one.
  host.afterFirstWindow([] {
    if (AppDelegate* d = appdelegate()) d->startAtLogin();
  });

  // 8.-10. The application-support folder, the log and statistics files, the block page.
  prepareSupportFiles();

  // 11. Password expiry; a stored legacy password becomes a record.
  checkPasswordExpiryAtLaunch();
  upgradeLegacyPassword();

  // 12. Reset shortcut.
  registerResetHotKey();

  // 13. Status button: styled, no action yet.
  statusbutton = statusItem->buttonRef();
  if (statusbutton) {
    statusbutton->setImage(ui::Image::named("clock22"));
    statusbutton->setFont(ui::Font::system(10));
  }

  // 14. First probe of camera and microphone (answers dropped): a warm-up, so it waits for the
  // first window rather than load the sound server's library beside it.
  host.afterFirstWindow([] {
    os::DispatchQueue::global().async([] {
      std::shared_ptr<AVMonitor> monitor = avmonitor();
      (void)monitor->isMicOn();
      (void)monitor->isACameraOn();
    });
  });

  // 15. Interface texts; the second stage follows their download.
  addLog("downloading config file");
  getConfigFile([](std::optional<nlohmann::json> document) {
    os::Host::current().console().print("response mila");
    loadInterfaceTexts(std::move(document));
    os::DispatchQueue::main().async([] {
      if (AppDelegate* d = appdelegate()) d->initialWork();
    });
  });
}

void AppDelegate::repairFocusTypes() {
  arrFocusType = normalizedFocusTypes(os::Host::current().defaults().object(kUserdefaultsArrFocusTypes));
  saveFocusTypes();
}

void AppDelegate::readBooleanPreferences() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  struct Preference {
    const char* key;
    bool fallback;
    bool* variable;
  };
  for (const Preference& p :
       {Preference{kUserdefaultsOfficeModeEnabled, false, &isOfficeModeEnabled},
        Preference{kUserdefaultsReducedMotion, false, &kIsReducedMotion},
        Preference{kUserdefaultsPromptToRememberHabit, true, &isPromptToRememberHabit}}) {
    std::optional<bool> stored = defaults.boolean(p.key);
    if (!stored) defaults.set(p.key, os::Value::boolean(p.fallback));
    *p.variable = stored.value_or(p.fallback);
  }
  if (!defaults.has(kUserdefaultsPomodoroModeEnabled))
    defaults.set(kUserdefaultsPomodoroModeEnabled, os::Value::boolean(true));
}

void AppDelegate::prepareSupportFiles() {
  os::Host& host = os::Host::current();
  os::FileSystem& files = host.files();
  std::string base = host.folders().applicationSupport;
  if (!mainAppBundelId().empty()) base = os::appendingPathComponent(base, mainAppBundelId());
  if (!files.fileExists(base)) files.createDirectory(base);
  // Writes cut off by a kill leave their temporary files; the statistics file lives here too.
  files.removeStaleTemporaries(base, [&host](int pid) { return host.processes().isRunning(pid); });

  DebugLogsURL = os::appendingPathComponent(base, "Debug_Logs.txt");
  quantityCsvURL = os::appendingPathComponent(base, "qvrlStats.csv");
  // Its fsyncs wait for the first window; a row written before then makes the file, header first.
  host.afterFirstWindow([] { writeCsvHeaderIfMissing(); });

  blockURL = os::appendingPathComponent(base, "qvrl-focus.html");
  // The page with its script, style and logo, side by side as the page names them.
  replaceWithBundleCopy(*blockURL, "block_page/qvrl-focus", "html");
  for (const char* type : {"js", "css"})
    replaceWithBundleCopy(os::appendingPathComponent(base, std::string("qvrl-focus.") + type),
                          "block_page/qvrl-focus", type);
  replaceWithBundleCopy(os::appendingPathComponent(base, "logo.png"), "block_page/logo", "png");
  blockWebUrlString = os::Url::fileUrl(*blockURL).absoluteString;
  host.browsers().setBlockPageAddress(blockWebUrlString);
}

void AppDelegate::replaceWithBundleCopy(const std::string& target, const char* resource, const char* type) {
  os::Host& host = os::Host::current();
  os::FileSystem& files = host.files();
  std::string error;
  if (files.fileExists(target) && !files.removeItem(target, &error)) host.console().print(error);
  if (files.fileExists(target)) return;
  std::optional<std::string> source = host.bundle().pathForResource(resource, type);
  if (!source) return;
  error.clear();
  if (!files.copyItem(*source, target, &error)) host.console().print(error);
}

void AppDelegate::checkPasswordExpiryAtLaunch() {
  reviewPasswordResetDeadline();
  if (passwordResetDue()) {
    clearExpiredPassword();
  } else if (passwordResetPending()) {
    watchPasswordResetDeadline();
  }
}

namespace {
// A date as the platform prints one by default: UTC, "yyyy-MM-dd HH:mm:ss +0000".
std::string defaultDateText(os::Date date) {
  const auto seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return text;
}
}  // namespace

void AppDelegate::registerResetHotKey() {
  os::Host& host = os::Host::current();
  // Modifiers held while the program starts become part of the combination.
  ui::KeyCombo combo = ui::KeyCombo::named(
      "k", ui::ModifierFlags::command | ui::ModifierFlags::control | host.heldModifierFlags());
  hotKeyClearUserdefaults = HotKey::make(combo, [] {
    os::Host& current = os::Host::current();
    current.console().print("Pressed at " + defaultDateText(current.clock().now()));
    if (AppDelegate* d = appdelegate()) d->resetAllData();
  });
}

void AppDelegate::registerStopChord() {
  // Held for the program's life rather than while a cover shows: the chord also clears cover
  // windows left without the blocking window, and no road that shows a cover can forget it. Where
  // the display refuses the grab (Wayland, another client holds it) the key monitor still hears
  // the chord in the program's own windows.
  hotKeyStopChord =
      HotKey::make(ui::Key::escape,
                   ui::ModifierFlags::command | ui::ModifierFlags::shift | ui::ModifierFlags::control, [] {
                     if (AppDelegate* d = appdelegate()) d->stopChordPressed();
                   });
}

void AppDelegate::startAtLogin() {
  LaunchOnStartup::setLaunchAtStartup(true);
  createLaunchAgent();
}

void AppDelegate::applicationDidFinishLaunching() {
  os::Host& host = os::Host::current();
  host.crashReporter().start(kCrashReportEndpoint, true);
  host.updater().checkInBackground();
}

void AppDelegate::initialWork() {
  os::Host& host = os::Host::current();
  os::UserDefaults& defaults = host.defaults();

  readSettingsJsonDictionary();

  // A passed deadline is settled before the flag it guards is read: a kill between the emergency's
  // two writes leaves it behind with the flag still on, and a first screen shown now would count
  // as today's routine in the process that follows.
  reviewReactivationDeadline();
  if (emergencyDeactivation().reached()) {
    reactivateAfterDeadline();
    return;
  }

  // A flag that is not a Boolean counts as absent: otherwise neither branch would ever run again.
  if (!defaults.boolean(kUserdefaultsIsAppEnabled)) {
    defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
    isAppEnable = true;
  }

  isAppEnable = defaults.boolean(kUserdefaultsIsAppEnabled).value_or(true);
  if (!isAppEnable) setStatusButtonOffStyle();
  // Before the first screen is decided, so a relaunch into the night ends the block as the night does.
  focusBlock().resumeAfterRelaunch();
  if (isAppEnable) {
    checkWindowState();
    startPendingPomodoroOffer();
  } else {
    startPendingPomodoroOffer();
    addLog("App started in Deactivated state");
  }

  // Still ahead: the check runs the tick meanwhile and reactivates at it.
  if (emergencyDeactivation().pending())
    timerCheckReactivateTime.start(kCheckInterval, true, [this] {
      schedulerTick();
      // Behind the tick, which may have relaunched the program.
      if (AppDelegate* d = appdelegate()) d->reactivationDeadlineTest();
    });

  if (statusbutton) statusbutton->setActionName("togglePopover:");
  ui::Application::shared().addLocalMonitorForEvents(ui::EventMask::keyDown, [](const ui::Event& e) {
    AppDelegate* d = appdelegate();
    return d ? d->keyDownMonitor(e) : &e;
  });
  registerStopChord();
  menuRowsReady();
}

void AppDelegate::startPendingPomodoroOffer() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  if (!defaults.has(kUserdefaultsShowPomodoroView)) return;
  defaults.remove(kUserdefaultsShowPomodoroView);
  showAutoPomodoroModeView();
}

void AppDelegate::setStatusButtonOffStyle() {
  if (!statusbutton) return;
  statusbutton->setWantsLayer(true);
  statusbutton->layer()->borderColor = ui::Color::red();
  statusbutton->layer()->borderWidth = 2.0;
  statusbutton->setBackgroundColor(ui::Color::clear());
  statusbutton->setTitle(buttonStatusStateOffText);
  statusbutton->setImagePosition(ui::ImagePosition::imageLeft);
}

void AppDelegate::setStatusButtonCallStyle() {
  if (!statusbutton) return;
  statusbutton->setTitle(buttonStatusStateCallText);
  statusbutton->setImagePosition(ui::ImagePosition::imageLeft);
  statusbutton->setWantsLayer(true);
  statusbutton->setBackgroundColor(ui::Color::systemBlue());
}

}  // namespace app
