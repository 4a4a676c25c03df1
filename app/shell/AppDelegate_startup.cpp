// Start-up: the first stage (up to the download of the interface texts) and the second stage.
#include <optional>
#include <string>

#include "app/shared/AVMonitor.h"
#include "app/shared/build_settings.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/launch_agent.h"
#include "app/shared/login_item.h"
#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/leaving/password_store.h"
#include "app/shell/AppDelegate.h"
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

namespace {

os::Value stringList(std::initializer_list<const char*> items) {
  os::Value::Array a;
  for (const char* s : items) a.push_back(os::Value::string(s));
  return os::Value::array(std::move(a));
}

focusTypeEntry defaultFocusType() {
  return focusTypeEntry{
      {"name", os::Value::string(kDefaultFocusTypeName)},
      {"color", os::Value::string(kFocusTypeColor)},
      {"appsArray", os::Value::array()},
      {"urlsArray", os::Value::array()},
      {"isOn", os::Value::boolean(false)},
      {"isAllowedAllApps", os::Value::boolean(true)},
      {"isAllowedAllUrls", os::Value::boolean(true)},
      {"isDefault", os::Value::boolean(true)},
  };
}

focusTypeEntry meetingsFocusType() {
  return focusTypeEntry{
      {"name", os::Value::string(kMeetingsFocusTypeName)},
      {"color", os::Value::string(kFocusTypeColor)},
      {"appsArray", stringList({"/Applications/Microsoft Teams.app", kSecondMeetingApplication,
                                "/Applications/Jitsi.app", "/Applications/Safari.app",
                                "/Applications/Google Chrome.app", "/Applications/Firefox.app"})},
      {"urlsArray", stringList({kMeetingWebAddress})},
      {"isOn", os::Value::boolean(false)},
      {"isAllowedAllApps", os::Value::boolean(false)},
      {"isAllowedAllUrls", os::Value::boolean(false)},
      {"isMeetings", os::Value::boolean(true)},
  };
}

// The program's own web site's domain, for the addresses that are never redirected.
std::string ownSiteDomain() {
  std::optional<os::Url> url = os::Url::parse(build_settings::kWebsiteUrl);
  std::string host = url ? url->host : std::string();
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

// Event modifier flags held now -> the hot-key service's modifier mask.
uint32_t carbonModifiers(uint64_t flags) {
  uint32_t m = 0;
  if (flags & ui::ModifierFlags::control) m |= 0x1000;
  if (flags & ui::ModifierFlags::option) m |= 0x800;
  if (flags & ui::ModifierFlags::shift) m |= 0x200;
  if (flags & ui::ModifierFlags::command) m |= 0x100;
  return m;
}

}  // namespace

void AppDelegate::applicationWillFinishLaunching() {
  os::Host& host = os::Host::current();
  defaultAllowedUrl = {"qvrl-focus.html", ownSiteDomain(), "devtools://", "chrome-extension://",
                       "view-source:"};

  // 1. Software update: its relaunch must be let through.
  host.updater().setWillRelaunchHandler([] {
    if (AppDelegate* d = appdelegate()) d->updaterWillRelaunchApplication();
  });

  // 2. Observers, never removed. They find the delegate afresh: a relaunch makes a new one.
  host.workspaceCenter().addObserver(os::notification_names::kDidActivateApplication, nullptr,
                                     [](const os::Notification&) {
                                       if (AppDelegate* d = appdelegate()) d->frontApplicationChanged();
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

  // 7. Start at login.
  startAtLogin();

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

  // 14. First probe of camera and microphone (answers dropped).
  os::DispatchQueue::global().async([] {
    std::shared_ptr<AVMonitor> monitor = avmonitor();
    (void)monitor->isMicOn();
    (void)monitor->isACameraOn();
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
  os::UserDefaults& defaults = os::Host::current().defaults();
  if (std::optional<os::Value::Array> stored = defaults.array(kUserdefaultsArrFocusTypes)) {
    std::vector<focusTypeEntry> entries;
    bool allRecords = true;
    for (const os::Value& v : *stored) {
      if (const os::Value::Dict* d = v.asDict()) {
        entries.push_back(*d);
      } else {
        allRecords = false;
        break;
      }
    }
    if (allRecords) arrFocusType = std::move(entries);
  }

  std::optional<size_t> defaultIndex;
  bool hasMeetings = false;
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    focusTypeEntry& entry = arrFocusType[i];
    entry["isOn"] = os::Value::boolean(false);
    if (isTrueIn(entry, "isDefault")) defaultIndex = i;
    if (isTrueIn(entry, "isMeetings")) hasMeetings = true;
  }
  if (!defaultIndex) {
    arrFocusType.push_back(defaultFocusType());
  } else if (*defaultIndex + 1 == arrFocusType.size()) {
    arrFocusType.back()["name"] = os::Value::string(kDefaultFocusTypeName);
  } else {
    focusTypeEntry entry = arrFocusType[*defaultIndex];
    arrFocusType.erase(arrFocusType.begin() + static_cast<std::ptrdiff_t>(*defaultIndex));
    entry["name"] = os::Value::string(kDefaultFocusTypeName);
    arrFocusType.push_back(std::move(entry));
  }
  if (!hasMeetings) arrFocusType.insert(arrFocusType.end() - 1, meetingsFocusType());

  os::Value::Array list;
  for (const focusTypeEntry& entry : arrFocusType) list.push_back(os::Value::dict(entry));
  defaults.set(kUserdefaultsArrFocusTypes, os::Value::array(std::move(list)));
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

  DebugLogsURL = os::appendingPathComponent(base, "Debug_Logs.txt");
  quantityCsvURL = os::appendingPathComponent(base, "qvrlStats.csv");
  writeCsvHeaderIfMissing();

  blockURL = os::appendingPathComponent(base, "qvrl-focus.html");
  replaceWithBundleCopy(*blockURL, "block", "html");
  replaceWithBundleCopy(os::appendingPathComponent(base, "logo.png"), "logo", "png");
  blockWebUrlString = os::Url::fileUrl(*blockURL).absoluteString;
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
  os::Host& host = os::Host::current();
  std::optional<os::Date> deadline = host.defaults().date(kUserdefaults24HoursClearPasswordTime);
  if (!deadline) return;
  if (host.clock().now() < *deadline) {
    watchPasswordResetDeadline();
    return;
  }
  clearExpiredPassword();
}

void AppDelegate::registerResetHotKey() {
  os::Host& host = os::Host::current();
  uint32_t modifiers =
      carbonModifiers(ui::ModifierFlags::command | ui::ModifierFlags::control | host.heldModifierFlags());
  hotKeyClearUserdefaults = host.hotKeys().registerHotKey(ui::KeyCode::k, modifiers, [] {
    if (AppDelegate* d = appdelegate()) d->resetAllData();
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

  // A flag that is not a Boolean counts as absent: otherwise neither branch would ever run again.
  if (!defaults.boolean(kUserdefaultsIsAppEnabled)) {
    defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
    isAppEnable = true;
  }

  if (defaults.boolean(kUserdefaultsIsAppEnabled).value_or(true)) {
    isAppEnable = true;
    checkWindowState();
    startPendingPomodoroOffer();
  } else {
    isAppEnable = false;
    setStatusButtonOffStyle();
    startPendingPomodoroOffer();
    addLog("App started in Deactivated state");
  }

  if (std::optional<os::Date> deadline = defaults.date(kUserdefaults4HourReActivateTime)) {
    if (host.clock().now() < *deadline) {
      setRepeatingCheckTimer(checkFourHourActivateTime, timerCheckReactivateTime, kReactivateTimerLabel);
    } else {
      reactivateAfterDeadline();
      return;
    }
  }

  if (statusbutton) statusbutton->setActionName("togglePopover:");
  ui::Application::shared().addLocalMonitorForEvents(ui::EventMask::keyDown, [](const ui::Event& e) {
    AppDelegate* d = appdelegate();
    return d ? d->keyDownMonitor(e) : &e;
  });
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

// --- hooks of the features built elsewhere -----------------------------------------------------

void AppDelegate::togglePopover(void* /*sender*/) {}

void AppDelegate::checkIsMeetingsGoingOn() {}

void AppDelegate::resetAllData() {}

void AppDelegate::frontApplicationChanged() {}

}  // namespace app
