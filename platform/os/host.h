#pragma once
// The host: everything the program needs of the machine it runs on. Installed once at start-up,
// by main() for Linux and by the test harness for the simulated machine; the program reaches its
// services through Host::current(), never through a second global.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/date.h"
#include "platform/os/defaults.h"
#include "platform/os/files.h"
#include "platform/os/network.h"
#include "platform/os/notifications.h"
#include "platform/os/random.h"
#include "platform/os/runloop.h"
#include "platform/os/value.h"

namespace os {

// The machine's clocks.
//
// Promises (any thread):
//  - now() is the wall clock: a user or a time service may set it either way at any moment.
//  - monotonic() never jumps and never goes back; it stands still while the machine sleeps.
//  - sinceBoot() counts the seconds since this boot of the machine, time asleep included; no
//    setting of the wall clock moves it, and it never goes back within a boot.
//  - bootId() is the same text for every process of one boot and another one after a reboot;
//    empty when the machine cannot tell (then no reading of sinceBoot() can be matched to a boot).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date now() const = 0;
  virtual double monotonic() const = 0;
  virtual double sinceBoot() const = 0;
  virtual std::string bootId() const = 0;
};

// Diagnostic lines on the standard output.
class Console {
 public:
  virtual ~Console() = default;
  virtual void print(std::string_view line) = 0;
  // The standard error, where a program says what went wrong with its own files.
  virtual void printError(std::string_view line) { print(line); }
};

struct Folders {
  std::string home;
  std::string applicationSupport;  // the folder that holds each application's own folder
  std::string launchAgents;
  std::string applications;
  // The system's own applications folder (on Linux the system's desktop entries); `applications`
  // is the user's where the host tells them apart, else the same folder.
  std::string systemApplications;
};

struct Bundle {
  std::string identifier;  // empty when the bundle has none
  std::string name;
  std::string path;           // the application bundle
  std::string resourcesPath;  // the folder resources are read from
  // "<resourcesPath>/<name>.<type>" when that file exists (type may be empty).
  std::optional<std::string> pathForResource(const std::string& resource, const std::string& type) const;
};

class Processes {
 public:
  struct Result {
    bool launched = false;  // false when the program could not be started
    int exitStatus = -1;
    std::string output;  // standard output, drained to the end
  };
  virtual ~Processes() = default;
  // Runs `path` with the argument vector (no shell), waits for it and reaps it.
  virtual Result run(const std::string& path, const std::vector<std::string>& arguments) = 0;
  // Starts it detached (its own session) and does not wait.
  virtual bool spawnDetached(const std::string& path, const std::vector<std::string>& arguments) = 0;
  // Whether a process with this pid exists. A host that cannot tell says yes, so nothing of a
  // possibly live process is touched.
  virtual bool isRunning(int pid) { return pid > 0; }
};

class UserNotifications {
 public:
  virtual ~UserNotifications() = default;
  virtual void deliver(const std::string& title, const std::string& body, bool defaultSound) = 0;
};

class Sounds {
 public:
  virtual ~Sounds() = default;
  // Plays the bundle sound by name; false (and nothing plays) when it is missing.
  virtual bool play(const std::string& name) = 0;
};

struct RunningApplication {
  int pid = 0;
  std::string localizedName;
  std::optional<std::string> bundlePath;
  std::optional<std::string> bundleIdentifier;
  bool hidden = false;
  // What names an application without a bundle (a window that matches no desktop entry): its
  // window class, else its executable's file name, as written. None for one with a bundle, and
  // for the desktop's own windows (its background, its panels).
  std::optional<std::string> programName;
};

// An application the machine has, whether it runs or not: on Linux a desktop entry.
struct InstalledApplication {
  std::string path;  // the bundle (the entry file)
  std::string name;  // its name as shown to the user
  std::string id;    // on Linux the entry's id ("vendor-chat.desktop" for vendor/chat.desktop); "" none
  bool operator==(const InstalledApplication&) const = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // In the workspace's order.
  virtual std::vector<RunningApplication> runningApplications() = 0;
  // In the order that decides between two of one name (on Linux the applications folders').
  virtual std::vector<InstalledApplication> installedApplications() = 0;
  virtual bool hide(int pid) = 0;
  // Starts the installed application at `path` (the path of an entry of installedApplications());
  // false when there is none there or it cannot be started.
  virtual bool launchApplication(const std::string& path) = 0;
  virtual bool openUrl(const std::string& url) = 0;
  // Brings this program to the front; the did-activate notification follows on the main queue.
  virtual void activateSelf() = 0;
  virtual bool isSelfActive() = 0;
  // False where some applications are never seen in front, so never hidden (on Linux the native
  // applications of a Wayland session).
  virtual bool seesEveryApplication() { return true; }
};

struct CaptureDevice {
  uint32_t objectId = 0;  // 0: none
  std::string manufacturer;
  std::string localizedName;
  std::optional<std::string> inputSourceId;  // audio: the active input source ("imic" built in)
};

// The capture devices. Promises (any thread):
//  - findVideoDevice / findAudioDevice visit the devices in the platform's order, where the host
//    keeps them (nothing is copied), until `visit` answers true; they answer whether one did.
//    `visit` may ask this object again (a device's status); it must not keep the reference.
//  - Each question is answered as the machine is when it is asked.
class Devices {
 public:
  using Visit = std::function<bool(const CaptureDevice&)>;
  virtual ~Devices() = default;
  virtual bool findVideoDevice(const Visit& visit) = 0;
  virtual bool findAudioDevice(const Visit& visit) = 0;
  // Copies of the lists, for a caller that keeps them.
  std::vector<CaptureDevice> videoDevices();
  std::vector<CaptureDevice> audioDevices();
  virtual std::optional<CaptureDevice> defaultAudioInput() = 0;
  // 1 in use, 0 idle, 0xFFFFFFFF when the query fails.
  virtual uint32_t isRunningSomewhere(uint32_t objectId) = 0;
  // Whether any running video device is the user's camera. False: only the built-in one, told by
  // its maker, is (a host whose devices carry no such maker says true).
  virtual bool everyCameraCounts() const { return false; }
};

class Power {
 public:
  virtual ~Power() = default;
  virtual uint32_t createAssertion(const std::string& type, int level, const std::string& name) = 0;
  virtual void releaseAssertion(uint32_t id) = 0;
  // pid (as text) -> array of dicts with "AssertionTrueType" and "Process Name"; nullopt on failure.
  virtual std::optional<Value> assertionsByProcess() = 0;
};

class Browsers {
 public:
  virtual ~Browsers() = default;
  // The front window's active tab address of the named browser, at once; nullopt when it cannot be
  // read.
  virtual std::optional<std::string> activeTabUrl(const std::string& browser) = 0;
  // Asks the named browser to send that tab to `url` and returns at once: no caller waits for a
  // browser. `done` (may be empty) runs once, on the main queue, never inside the call: true when
  // the browser said the tab is on its way, false when it refused, could not be asked, or did not
  // answer in time. Once it said so, activeTabUrl answers `url`.
  virtual void setActiveTabUrl(const std::string& browser, const std::string& url,
                               std::function<void(bool)> done) = 0;
  // Where the program keeps its block page (a file address), for a service that shows its own
  // copy of it in the browser's place; the program tells it once it has copied the page there.
  virtual void setBlockPageAddress(const std::string&) {}
};

enum class HotKeyEvent { pressed, released };

// System-wide shortcuts: they reach the program whichever application is in front.
class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // A virtual key code (ui::Key's codes) with Carbon-style modifiers (control 0x1000, option
  // 0x800, shift 0x200, command 0x100). Returns a registration id, or 0 when the key could not be
  // registered. The handler runs on the main queue, once for each press and each release.
  virtual uint32_t registerHotKey(uint32_t keyCode, uint32_t modifiers,
                                  std::function<void(HotKeyEvent)> handler) = 0;
  virtual void unregisterHotKey(uint32_t id) = 0;
};

class LaunchAgents {
 public:
  virtual ~LaunchAgents() = default;
  // Whether the agent is the property list at plistPath itself (launchd reads it). False: the host
  // keeps its agent in a form of its own, named after that file, and no property list is written.
  virtual bool readsPropertyList() const { return true; }
  virtual void load(const std::string& plistPath, bool persistent) = 0;
  virtual void unload(const std::string& plistPath, bool persistent) = 0;
  // Uninstalling: unloaded persistently; a host whose agent file would outlive the program's
  // own removal deletes it too (this default keeps it, as the property list stays).
  virtual void uninstall(const std::string& plistPath) { unload(plistPath, true); }
};

// An entry of the user's login items, valid for the snapshot it came from.
struct LoginItem {
  std::string id;
  bool operator==(const LoginItem&) const = default;
};

// The programs started when the user logs in, as an ordered list.
class LoginItems {
 public:
  virtual ~LoginItems() = default;
  // The items in list order; nullopt when the list cannot be read.
  virtual std::optional<std::vector<LoginItem>> snapshot() = 0;
  // The path the item starts now; nullopt when it cannot be resolved (or is gone).
  virtual std::optional<std::string> resolve(const LoginItem& item) = 0;
  // Puts `path` right after `after`, or at the front for nullopt; false when nothing was added.
  virtual bool insert(const std::string& path, const std::optional<LoginItem>& after) = 0;
  virtual bool remove(const LoginItem& item) = 0;
  // Whether uninstalling leaves the program's item in place (it goes dead with the program
  // itself); false: uninstalling removes it.
  virtual bool keptOnUninstall() const { return true; }
};

// Reports of this program's crashes.
class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  // `endpoint` is where reports go; `debug` switches on the client's own diagnostics.
  virtual void start(const std::string& endpoint, bool debug) = 0;
};

// Looks for newer versions of this program.
class Updater {
 public:
  virtual ~Updater() = default;
  // The user hears of it only when a newer version is there.
  virtual void checkInBackground() = 0;
  // The user asked: the outcome is told either way.
  virtual void checkUserInitiated() = 0;
  // Runs on the main queue right before the updater asks the application to terminate, to
  // relaunch it in a new version.
  virtual void setWillRelaunchHandler(std::function<void()> handler) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  static void install(Host* host);
  static Host& current();
  static bool isInstalled();

  virtual Executor& executor() = 0;
  virtual Clock& clock() = 0;
  virtual Console& console() = 0;
  virtual NotificationCenter& defaultCenter() = 0;
  virtual NotificationCenter& workspaceCenter() = 0;
  virtual UserNotifications& userNotifications() = 0;
  virtual UserDefaults& defaults() = 0;
  virtual FileSystem& files() = 0;
  virtual const Folders& folders() const = 0;
  virtual const Bundle& bundle() const = 0;
  virtual Processes& processes() = 0;
  virtual Network& network() = 0;
  virtual Random& random() = 0;
  virtual Workspace& workspace() = 0;
  virtual Devices& devices() = 0;
  virtual Power& power() = 0;
  virtual Browsers& browsers() = 0;
  virtual HotKeys& hotKeys() = 0;
  virtual LaunchAgents& launchAgents() = 0;
  virtual Sounds& sounds() = 0;
  // A host without these services keeps the defaults: no login items can be read or added, the
  // crash reporter and the updater do nothing.
  virtual LoginItems& loginItems();
  virtual CrashReporter& crashReporter();
  virtual Updater& updater();

  virtual std::string loginName() const = 0;
  // IANA zone and ICU locale of the user.
  virtual std::string timeZoneId() const = 0;
  virtual std::string localeId() const = 0;
  // "major.minor.patch" of the operating system.
  virtual std::string systemVersion() const = 0;
  // The program's modifier keys held right now (event flags: command 0x100000, shift 0x20000,
  // control 0x40000, option 0x80000).
  virtual uint64_t heldModifierFlags() const = 0;

  // Starts this program again one second from now, after this instance has ended.
  virtual void relaunch() = 0;

  // Runs `work` (main thread) once a window of the program is on the screen: what the first window
  // need not wait for comes after it. A host that shows no windows itself runs it at once.
  virtual void afterFirstWindow(std::function<void()> work) { work(); }
};

}  // namespace os
