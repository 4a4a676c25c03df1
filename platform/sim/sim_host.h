#pragma once
// The simulated machine as the program's host: virtual time (sim::VirtualExecutor), real files in
// a fresh temporary folder, user defaults in a property-list file there, and a scripted machine
// (screens, applications, devices, browsers, network routes, alert answers). Deterministic: the
// same steps give the same transcript.
//
// Promises:
//  - Installs itself as os::Host for its lifetime (and uninstalls in the destructor, which also
//    ends a running program instance and removes the temporary folder).
//  - Wall clock = start wall time + virtual monotonic time + every jumpWallClock(), sleep() and
//    reboot(). The boot-time clock = virtual monotonic time since the boot + the time slept since
//    it; the program's monotonic clock = virtual monotonic time since the boot; the boot id is
//    "sim-boot-<n>", n counting the boots from 1.
//  - Program instances: launch() starts one in the main context; a terminate the delegate agrees
//    to ends it once the work item in which it happened returns (exit event, ui::Application::end,
//    every queued item, timer, worker and pending network answer of it dropped, both notification
//    centres emptied). When it asked Host::relaunch(), the next instance starts one second of
//    virtual time later over the same defaults and files.
//  - Every observable effect is an event in events(): "t" (local wall time
//    "yyyy-MM-dd HH:mm:ss.SSS", to the nearest millisecond) and "event" first, then the event's
//    own fields.
//  - Network: a request completes on the network context exactly once, at once or after the
//    route's delay (a delay past the request's total time-out ends in a time-out error); a request
//    with no route fails with "Could not connect to the server.".
//  - A modal alert or panel runs with the main loop Modal and is answered from the queued answers,
//    else by the unanswered handler (by default an error event and the first button / Cancel).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/os/host.h"
#include "platform/sim/machine.h"
#include "platform/sim/virtual_executor.h"
#include "platform/sim/web_pages.h"
#include "platform/ui/application.h"
#include "platform/ui/backend.h"

namespace sim {

using Event = nlohmann::ordered_json;

// An answer for one request: a response, or a transport error when `error` is set.
struct Route {
  std::string method = "GET";
  std::string url;
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> error;
  double delay = 0;  // seconds of virtual time before the completion
};

// What a request, or a web page, to an address with no route fails with: as a desktop without a
// network, nothing answers.
inline constexpr const char* kNoRouteError = "Could not connect to the server.";

// The window's name in the transcript: its window controller's class name, else its role
// ("alert", "panel", "sheet", "menu"), else "cover".
std::string windowName(ui::Window& window);

// What an unanswered-alert handler returns when the alert went away without an answer (a sheet
// that ended with its window): recorded as "alertEnded", answered with no button.
inline constexpr int kAlertEnded = -0x7fff;

class SimHost final : public os::Host, public ui::Backend {
 public:
  explicit SimHost(MachineOptions options = {});
  ~SimHost() override;
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  // The installed host when it is a SimHost, else nullptr.
  static SimHost* installed();

  // --- os::Host
  os::Executor& executor() override { return executor_; }
  os::Clock& clock() override;
  os::Console& console() override;
  os::NotificationCenter& defaultCenter() override { return defaultCenter_; }
  os::NotificationCenter& workspaceCenter() override { return workspaceCenter_; }
  os::UserNotifications& userNotifications() override;
  os::UserDefaults& defaults() override { return *defaults_; }
  os::FileSystem& files() override { return files_; }
  const os::Folders& folders() const override { return folders_; }
  const os::Bundle& bundle() const override { return bundle_; }
  os::Processes& processes() override;
  os::Network& network() override;
  os::Random& random() override { return random_; }
  os::Workspace& workspace() override;
  os::Devices& devices() override;
  os::Power& power() override;
  os::Browsers& browsers() override;
  os::HotKeys& hotKeys() override;
  os::LaunchAgents& launchAgents() override;
  os::Sounds& sounds() override;
  os::LoginItems& loginItems() override;
  os::CrashReporter& crashReporter() override;
  os::Updater& updater() override;
  std::string loginName() const override { return options_.loginName; }
  std::string timeZoneId() const override { return options_.timeZone; }
  std::string localeId() const override { return options_.locale; }
  std::string systemVersion() const override { return options_.systemVersion; }
  uint64_t heldModifierFlags() const override { return heldModifierFlags_; }
  void relaunch() override;

  // --- ui::Backend
  std::vector<ui::Screen> screens() override { return machine_.screens; }
  int runModalAlert(ui::Alert& alert) override;
  void beginSheetAlert(ui::Alert& alert, ui::Window& parent, std::function<void(int)> completion) override;
  std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel& panel) override;
  bool statusItemsShow() override { return statusItemsShow_; }
  void windowVisibilityChanged(ui::Window& window, bool visible) override;
  void viewControllerAppearance(ui::ViewController& vc, ui::Window& window, bool appeared) override;
  void applicationDidTerminate() override;

  // --- time
  VirtualExecutor& virtualExecutor() { return executor_; }
  void advance(double seconds) { executor_.advance(seconds); }
  void advanceTo(double monotonic) { executor_.advanceTo(monotonic); }
  void runUntilIdle() { executor_.runUntilIdle(); }
  double monotonicNow() const { return executor_.now(); }
  os::Date wallNow() const;
  // The clock set forward (positive) or back; monotonic time does not move.
  void jumpWallClock(double seconds) { wallOffset_ += seconds; }
  // The wall clock set to `wall`, as a user or a time service sets it: monotonic time does not
  // move, so timers keep their remaining time. Records one "clock" event (`set`: the local wall
  // time it now shows) at the moment before.
  void setWallClock(os::Date wall);
  // The machine sleeps `seconds` (negative, NaN or infinite is 0): nothing runs and monotonic time stands
  // still, so timers keep their remaining time, while the wall clock moves on by that much. Records
  // one "sleep" event (`seconds`, `wake`: the local wall time of waking) at the moment it falls
  // asleep; on waking, while an instance runs, posts kDidWake on the workspace centre via the main
  // queue (it runs with the next work, as a real wake-up would).
  void sleep(double seconds);

  // Seconds since this boot, time asleep included, and this boot's id (os::Clock).
  double sinceBoot() const { return executor_.now() - bootStartedAt_ + sleptSinceBoot_; }
  // The program's monotonic clock (os::Clock): awake time since this boot, as a new boot's starts
  // again from 0. Timers run on the virtual clock, which no boot resets.
  double monotonicSinceBoot() const { return executor_.now() - bootStartedAt_; }
  std::string bootId() const { return "sim-boot-" + std::to_string(boot_); }
  // The machine shuts down and starts again after `seconds` off (negative, NaN or infinite is 0):
  // a running instance ends at once, unasked (a relaunch it asked for is dropped), the wall clock
  // moves on by `seconds`, a new boot begins (its id, its boot-time clock from 0), and the program
  // of the last launch starts again, as at a login. Records one "reboot" event (`seconds`, `boot`:
  // the local wall time of the new boot) at the moment it goes down. Asked inside the program's
  // work (a step run in an alert's modal loop), the machine goes down at that instant once the
  // work has unwound (endAfterCurrentItem): nothing returns into an instance that has ended.
  void reboot(double seconds);
  // An end of the running instance waits for the program's work to unwind (a reboot, its own
  // termination): a modal loop that runs steps ends, unanswered.
  bool instanceEnding() const { return executor_.ending(); }

  // --- the machine
  const MachineOptions& options() const { return options_; }
  const Machine& machine() const { return machine_; }
  // A change of the front application posts did-activate, of the screens screen-parameters-
  // changed, both via the main queue while an instance runs.
  void setMachine(Machine machine);
  // Brings that application to the front (posting did-activate), even when the machine already
  // named it while this program was in front. A hidden application brought to the front (here or
  // by setMachine) is shown again.
  void setFrontApplication(const std::string& path);
  void setHeldModifierFlags(uint64_t flags) { heldModifierFlags_ = flags; }
  // A desktop without a status-notifier host or system tray: no status item's icon shows.
  void setStatusItemsShow(bool show) { statusItemsShow_ = show; }
  // What the workspace's seesEveryApplication() answers (true unless set).
  void setSeesEveryApplication(bool sees) { seesEveryApplication_ = sees; }
  // The temporary folder standing for the disk's root.
  const std::string& rootPath() const { return root_; }
  // The user defaults' property-list file.
  const std::string& defaultsPath() const { return store_->path(); }
  int ownPid() const { return kOwnPid; }

  // --- program instances
  // Records launch, reloads the defaults and runs ui::Application::launch in the main context.
  void launch(const ui::Program& program);
  // The current (or last) instance's number, 1 for the first; 0 before any launch.
  int instance() const { return instance_; }
  bool isProgramRunning() const { return running_; }
  bool relaunchRequested() const { return relaunchRequested_; }

  // --- alerts and panels
  void queueAlertAnswer(int buttonIndex);
  // Runs inside the alert's nested loop; may advance time. A negative result takes the button the
  // responder clicked (Alert::chosenIndex), else 0.
  void queueAlertResponder(std::function<int(ui::Alert&)> responder);
  void setUnansweredAlertHandler(std::function<int(ui::Alert&)> handler);
  std::size_t queuedAlertAnswers() const { return alertAnswers_.size(); }
  // nullopt answers Cancel.
  void queuePanelAnswer(std::optional<std::vector<std::string>> paths);
  void setUnansweredPanelHandler(
      std::function<std::optional<std::vector<std::string>>(ui::OpenPanel&)> handler);

  // --- network
  // Replaces a route for the same method and address.
  void addRoute(Route route);
  // The route for the method and address, or nullptr.
  const Route* route(const std::string& method, const std::string& url) const;
  void clearRoutes() { routes_.clear(); }
  // Held requests wait for answer(); routes are not used meanwhile.
  void setHoldRequests(bool hold) { holdRequests_ = hold; }
  // Every request sent, in order.
  const std::vector<os::HttpRequest>& requests() const { return requests_; }
  std::vector<os::HttpRequest> pendingRequests() const;
  // Completes the held request at `index` (of pendingRequests()) on the network context.
  bool answer(std::size_t index, os::HttpResult result);

  // --- web pages (web_pages.h)
  WebPages& webPages() { return *webPages_; }

  // --- hot keys
  void refuseHotKeys(bool refuse) { refuseHotKeys_ = refuse; }
  // Presses and releases that key: posts each handler registered for it to the main queue, with
  // the press, then with the release; false when there is none.
  bool pressHotKey(uint32_t keyCode, uint32_t modifiers);
  std::size_t hotKeyCount() const { return hotKeyHandlers_.size(); }

  // --- processes
  void scriptProcess(const std::string& path, os::Processes::Result result);

  // --- login items (machine state: they outlive program instances)
  // Each item's path in list order; nullopt stands for an item that cannot be resolved.
  void setLoginItemPaths(std::vector<std::optional<std::string>> paths);
  std::vector<std::optional<std::string>> loginItemPaths() const;
  // False: the list cannot be read (snapshot() gives nullopt, insert() fails).
  void setLoginItemsReadable(bool readable) { loginItemsReadable_ = readable; }

  // --- updater
  // What the update framework does before installing: posts the running instance's will-relaunch
  // handler to the main queue, then a termination request that relaunches the program when it
  // is granted. False when no instance runs or none set a handler.
  bool triggerUpdaterRelaunch();

  // --- power
  std::size_t ownAssertionCount() const { return ownAssertions_.size(); }

  // --- the transcript
  const std::vector<Event>& events() const { return events_; }
  // The texts of the "stdout" events, in order.
  std::vector<std::string> consoleLines() const;
  void clearEvents() { events_.clear(); }
  // Appends {"t", "event", ...fields}.
  void record(const std::string& event, const Event& fields = Event::object());
  void recordError(const std::string& step, const std::string& text);
  // Told of every event as it is recorded.
  void setEventObserver(std::function<void(const Event&)> observer) { eventObserver_ = std::move(observer); }
  // Whether events() keeps what is recorded (it does unless told otherwise). An observer that
  // takes each event as it comes turns it off, so a run of many days holds no transcript.
  void setKeepEvents(bool keep) { keepEvents_ = keep; }
  // Told of every change the program's file system object makes.
  void setFileObserver(os::FileSystem::Observer observer) { files_.setObserver(std::move(observer)); }
  // Local wall time now as "yyyy-MM-dd HH:mm:ss.SSS".
  std::string timestamp();

  static constexpr int kOwnPid = 4242;

 private:
  class ClockImpl;
  class ConsoleImpl;
  class UserNotificationsImpl;
  class ProcessesImpl;
  class NetworkImpl;
  class WorkspaceImpl;
  class DevicesImpl;
  class PowerImpl;
  class BrowsersImpl;
  class HotKeysImpl;
  class LaunchAgentsImpl;
  class SoundsImpl;
  class LoginItemsImpl;
  class CrashReporterImpl;
  class UpdaterImpl;

  struct HeldRequest {
    os::HttpRequest request;
    os::HttpCompletion completion;
  };
  struct HotKey {
    uint32_t keyCode;
    uint32_t modifiers;
    std::shared_ptr<std::function<void(os::HotKeyEvent)>> handler;
  };
  struct MachineLoginItem {
    std::string id;
    std::optional<std::string> path;
  };
  struct OwnAssertion {
    std::string type;
    std::string name;
  };
  using AlertAnswer = std::variant<int, std::function<int(ui::Alert&)>>;

  void platform(const std::string& op, const Event& args = Event::object());
  void endInstance();
  // After an instance's application ended: drops everything it left queued or registered.
  void dropInstance();
  void postDidActivate();
  void showFrontApplication();
  int answerAlert(ui::Alert& alert);
  std::optional<os::RunningApplication> frontmost() const;
  os::RunningApplication ownApplication() const;
  bool selfInFront() const;
  void createFolders();
  std::string stampOf(os::Date wall);

  MachineOptions options_;
  VirtualExecutor executor_;
  Machine machine_;
  std::string root_;
  os::Folders folders_;
  os::Bundle bundle_;
  os::FileSystem files_;
  std::unique_ptr<os::PlistFileDefaultsStore> store_;
  std::unique_ptr<os::UserDefaults> defaults_;
  os::NotificationCenter defaultCenter_;
  os::NotificationCenter workspaceCenter_;
  os::Random random_;

  std::unique_ptr<ClockImpl> clock_;
  std::unique_ptr<ConsoleImpl> console_;
  std::unique_ptr<UserNotificationsImpl> userNotifications_;
  std::unique_ptr<ProcessesImpl> processes_;
  std::unique_ptr<NetworkImpl> network_;
  std::unique_ptr<WorkspaceImpl> workspace_;
  std::unique_ptr<DevicesImpl> devices_;
  std::unique_ptr<PowerImpl> power_;
  std::unique_ptr<BrowsersImpl> browsers_;
  std::unique_ptr<HotKeysImpl> hotKeys_;
  std::unique_ptr<LaunchAgentsImpl> launchAgents_;
  std::unique_ptr<SoundsImpl> sounds_;
  std::unique_ptr<LoginItemsImpl> loginItems_;
  std::unique_ptr<CrashReporterImpl> crashReporter_;
  std::unique_ptr<UpdaterImpl> updater_;
  std::unique_ptr<WebPages> webPages_;

  double wallOffset_ = 0;
  int boot_ = 1;
  double bootStartedAt_ = 0;
  double sleptSinceBoot_ = 0;
  uint64_t heldModifierFlags_ = 0;
  bool statusItemsShow_ = true;
  bool seesEveryApplication_ = true;
  bool selfActive_ = false;

  ui::Program program_;
  int instance_ = 0;
  bool running_ = false;
  bool ending_ = false;
  bool relaunchRequested_ = false;

  std::deque<AlertAnswer> alertAnswers_;
  std::function<int(ui::Alert&)> unansweredAlert_;
  std::deque<std::optional<std::vector<std::string>>> panelAnswers_;
  std::function<std::optional<std::vector<std::string>>(ui::OpenPanel&)> unansweredPanel_;

  std::vector<Route> routes_;
  bool holdRequests_ = false;
  std::vector<os::HttpRequest> requests_;
  std::vector<HeldRequest> held_;

  bool refuseHotKeys_ = false;
  uint32_t nextHotKeyId_ = 1;
  std::map<uint32_t, HotKey> hotKeyHandlers_;

  std::map<std::string, os::Processes::Result> scriptedProcesses_;

  std::vector<MachineLoginItem> loginItemList_;
  uint64_t nextLoginItemId_ = 1;
  bool loginItemsReadable_ = true;

  std::function<void()> willRelaunchHandler_;

  uint32_t nextAssertionId_ = 1001;
  std::map<uint32_t, OwnAssertion> ownAssertions_;

  std::vector<Event> events_;
  std::function<void(const Event&)> eventObserver_;
  bool keepEvents_ = true;
  long long stampSecond_ = 0;
  bool stampValid_ = false;
  std::string stampPrefix_;
};

}  // namespace sim
