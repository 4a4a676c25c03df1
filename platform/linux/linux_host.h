#pragma once
// The real host on Linux. Headless unless a front end is set: then screens, alerts, sheets, panels
// and the held modifier keys are the front end's answers. Headless, there is one fixed 1920x1080
// screen, alerts are written to the standard error and dismissed without a button, panels are
// cancelled and no modifier key is held. The applications in front, hidden and launched are the
// X display's and the desktop entries' (LinuxWorkspace), notifications the desktop's
// (DesktopNotifications), with or without a front end.
//
// Settings are a binary property list at "<XDG config>/quorvel/<bundle id>.plist". One instance
// runs at a time per user (acquireInstanceLock()); a relaunch starts the executable again with the
// same arguments, marked as a relaunch, once the application has terminated, and only that new
// instance waits for the old one's lock — that wait stands in for the one-second delay. Any other
// second start finds the lock held at once.
//
// Waking from sleep posts kDidWake on the workspace centre via the main queue (WakeWatch). The
// time zone is the system's, read again only after /etc's entries for it change (ZoneWatch); the
// locale is the environment's at the start ($LC_ALL, $LC_TIME, $LANG).
//
// Capture devices are the sound server's sources and the video nodes (CaptureDevices); display-sleep
// assertions are screen-saver or logind inhibitors (InhibitingPower).
//
// Launch agents are systemd user units, login items XDG autostart entries, crash reports stay
// in a local folder, and updates are only announced (see each service's header).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/bridge/bridge_browsers.h"
#include "platform/linux/capture_devices.h"
#include "platform/linux/crash_reporter.h"
#include "platform/linux/desktop_notifications.h"
#include "platform/linux/executor.h"
#include "platform/linux/hot_keys.h"
#include "platform/linux/http_client.h"
#include "platform/linux/inhibiting_power.h"
#include "platform/linux/launch_agents.h"
#include "platform/linux/login_items.h"
#include "platform/linux/processes.h"
#include "platform/linux/services.h"
#include "platform/linux/system_info.h"
#include "platform/linux/updater.h"
#include "platform/linux/wake_watch.h"
#include "platform/linux/workspace.h"
#include "platform/os/defaults.h"
#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/os/notifications.h"
#include "platform/os/random.h"
#include "platform/ui/backend.h"

namespace linuxhost {

// An exclusive flock() on a file, held until release() or destruction. The descriptor is
// close-on-exec, so no child keeps the lock alive.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock() { release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries until `waitSeconds` have passed; true once held (at once when already held). A missing
  // folder is made first; a file that exists but cannot be written is locked read-only. On
  // false, error() tells why, and heldElsewhere() whether another process holds it (else the file
  // cannot be had, or its file system has no locks).
  bool acquire(const std::string& path, double waitSeconds);
  bool isHeld() const { return fd_ >= 0; }
  bool heldElsewhere() const { return heldElsewhere_; }
  void release();
  // Empty while held or never tried; else "held by another process" or the file's error.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  bool heldElsewhere_ = false;
  std::string error_;
};

// "<config home>/quorvel/instance-<host name>.lock", beside the files two instances would both
// write, whatever runtime folder (or none) a start has (su, sudo -u, an ssh session): a folder
// only the user can make files in (in the shared /tmp any other local user could take the lock
// first), one lock per machine where homes are shared.
std::string instanceLockPath();
// "<runtime folder>/quorvel-<uid>.lock", where the lock is kept when instanceLockPath() cannot
// be had (a read-only config folder without the lock file, a file system without locks); empty
// without a runtime folder.
std::string runtimeInstanceLockPath();
// "<application support>/<bundle id>/CrashReports", from the environment, without a host: the crash
// reporter is installed before the host reads anything.
std::string crashReportsFolder();

// The bundle resources of the program at `executable`: "<its folder>/<installedRelative>" when that
// is a folder (an installed program), else `buildTree` (a program run from its build tree).
std::string resourcesFolderFor(const std::string& executable, const std::string& installedRelative,
                               const std::string& buildTree);

// The environment variable that marks the instance a relaunch starts.
inline constexpr const char* kRelaunchVariable = "QUORVEL_RELAUNCHED";
// How long a relaunched instance waits for the lock of the one it replaces.
inline constexpr double kRelaunchLockWaitSeconds = 30;
// True when this process was started by a relaunch. Takes the mark out of the environment, so no
// child inherits it: call before any other thread runs.
bool takeRelaunchMark();

class LinuxHost : public os::Host, public ui::Backend {
 public:
  static constexpr const char* kBundleIdentifier = "app.quorvel.Quorvel";
  static constexpr const char* kBundleName = "Quorvel";

  // Make on the main thread. $QUORVEL_RESOURCES, when set, replaces `resourcesPath`. Folders and
  // the settings file follow the environment at construction. Not installed: main() does that.
  explicit LinuxHost(std::string resourcesPath);
  // Stops the network and the executor's threads while every service is still there, then
  // uninstalls itself when it is the installed host.
  ~LinuxHost() override;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  // The per-user single-instance lock; false only when another instance kept it for
  // `waitSeconds`. Where instanceLockPath() cannot be had, the runtime folder's lock is taken, and
  // where neither can be, the start goes on without one; instanceLockNote() then says so. Once it
  // returns true, the workspace watches the desktop ($DISPLAY as it is then).
  bool acquireInstanceLock(double waitSeconds);
  // The browser bridge: the native-messaging manifests of the browsers found point at the host
  // beside this executable (written on a worker thread), then the bridge socket listens (from the
  // main queue). Call once the instance lock is held (the socket of a running instance would be
  // replaced) and the host is installed. What fails is said on the standard error.
  void startBrowserBridge();
  const std::string& instanceLockError() const { return lock_.error(); }
  // Empty when the lock is kept at instanceLockPath(); else where it is kept instead, and why.
  const std::string& instanceLockNote() const { return lockNote_; }
  ThreadExecutor& threadExecutor() { return *executor_; }
  const std::string& defaultsPath() const { return store_.path(); }
  bool relaunchRequested() const { return relaunchRequested_.load(); }
  // The update feed's address and this program's version ("x.y.z").
  void configureUpdates(std::string feedUrl, std::string currentVersion) {
    updater_.configure(std::move(feedUrl), std::move(currentVersion));
  }

  // os::Host
  os::Executor& executor() override { return *executor_; }
  os::Clock& clock() override { return clock_; }
  os::Console& console() override { return console_; }
  os::NotificationCenter& defaultCenter() override { return defaultCenter_; }
  os::NotificationCenter& workspaceCenter() override { return workspaceCenter_; }
  os::UserNotifications& userNotifications() override { return notifications_; }
  os::UserDefaults& defaults() override { return defaults_; }
  os::FileSystem& files() override { return files_; }
  const os::Folders& folders() const override { return folders_; }
  const os::Bundle& bundle() const override { return bundle_; }
  os::Processes& processes() override { return processes_; }
  os::Network& network() override;
  os::Random& random() override { return random_; }
  LinuxWorkspace& workspace() override { return workspace_; }
  os::Devices& devices() override { return devices_; }
  os::Power& power() override { return power_; }
  os::Browsers& browsers() override { return browsers_; }
  os::HotKeys& hotKeys() override { return hotKeys_; }
  os::LaunchAgents& launchAgents() override { return launchAgents_; }
  os::Sounds& sounds() override { return sounds_; }
  os::LoginItems& loginItems() override { return loginItems_; }
  os::CrashReporter& crashReporter() override { return crashReporter_; }
  os::Updater& updater() override { return updater_; }

  std::string loginName() const override;
  std::string timeZoneId() const override;
  std::string localeId() const override;
  std::string systemVersion() const override;
  uint64_t heldModifierFlags() const override;
  // Remembered; carried out by applicationDidTerminate().
  void relaunch() override { relaunchRequested_.store(true); }

  // The front end that shows the program to the person (a presenter's ui::Presentation); nullptr
  // (the default) is headless. Set on the main thread; the front end must outlive its use (set
  // nullptr before destroying it).
  void setFrontEnd(ui::Presentation* frontEnd) { frontEnd_.store(frontEnd); }
  ui::Presentation* frontEnd() const { return frontEnd_.load(); }
  // Headless, or once the front end has said firstWindowShown(), at once; else held until it says
  // so, or kFirstWindowWaitSeconds after the first work was held (a start that shows no window).
  // Main thread.
  void afterFirstWindow(std::function<void()> work) override;
  // The front end's word that a window of the program (or the status menu) is on the screen; the
  // held work then runs, in the order it came. Main thread.
  void firstWindowShown();
  static constexpr double kFirstWindowWaitSeconds = 10;

  // ui::Backend
  std::vector<ui::Screen> screens() override;
  // Headless: the message goes to the standard error and the alert is dismissed without a button
  // (a negative index), so nothing is confirmed on the user's behalf.
  int runModalAlert(ui::Alert& alert) override;
  // Headless: as runModalAlert, with the negative answer posted on the main queue.
  void beginSheetAlert(ui::Alert& alert, ui::Window& parent, std::function<void(int)> completion) override;
  // Headless: always cancelled.
  std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel& panel) override;
  // Headless: none shows.
  bool statusItemsShow() override;
  // Stops the main loop, then starts the program again, marked, when a relaunch was asked for.
  void applicationDidTerminate() override;

 private:
  void installBrowserManifests();
  void listenForBrowsers();

  // Destroyed last of all: uninstalls the host once everything else is gone.
  struct Uninstall {
    os::Host* host;
    ~Uninstall();
  };
  Uninstall uninstall_{this};
  std::unique_ptr<ThreadExecutor> executor_;
  SteadyClock clock_;
  mutable ZoneWatch zone_;
  // The environment's locale, read once: a running program's environment stays as its session
  // gave it, and the calendar asks for it several times a tick.
  const std::string locale_ = currentLocaleId();
  StdoutConsole console_;
  os::NotificationCenter defaultCenter_;
  os::NotificationCenter workspaceCenter_;
  os::Folders folders_;
  os::Bundle bundle_;
  os::FileSystem files_;
  PosixProcesses processes_;
  DesktopNotifications notifications_;
  os::PlistFileDefaultsStore store_;
  os::UserDefaults defaults_{store_};
  os::Random random_;
  // Made by the first request: its thread loads libcurl, and a dlopen holds the loader's lock,
  // which Qt's own loading and every new thread on the main thread would wait for.
  std::once_flag networkMade_;
  std::unique_ptr<CurlNetwork> network_;
  LinuxWorkspace workspace_{*executor_, workspaceCenter_, bundle_};
  CaptureDevices devices_;
  InhibitingPower power_;
  // The browsers' answers come back as main-queue items: no caller waits for a browser.
  BridgeBrowsers browsers_{[this](std::function<void()> answer) {
    executor_->async(os::DispatchQueue::Kind::Main, std::move(answer));
  }};
  SessionHotKeys hotKeys_;
  SystemdLaunchAgents launchAgents_{processes_};
  BundleSounds sounds_{bundle_};
  AutostartLoginItems loginItems_{bundle_};
  LinuxCrashReporter crashReporter_;
  FeedUpdater updater_{notifications_};
  InstanceLock lock_;
  std::string lockNote_;
  WakeWatch wakeWatch_;
  std::atomic<bool> relaunchRequested_{false};
  std::atomic<ui::Presentation*> frontEnd_{nullptr};
  bool startUpShown_ = false;                            // main thread
  std::vector<std::function<void()>> afterFirstWindow_;  // main thread
  // Reaches the host from the held work's time-out; gone with the host.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace linuxhost
