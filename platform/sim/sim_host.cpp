/*
 * Runs one program instance at a time on a scripted computer and writes what happens to a
 * transcript. The constructor lays out the folders, opens the defaults store and builds the
 * services before it installs the host; launch() then starts the program in the main context.
 * Steps such as sleep() or setFrontApplication() change state at once but post their notifications
 * through the executor, so the program hears of them in a later work item. Endings wait for the
 * current item to unwind, then endInstance() and dropInstance() clear what the instance left.
 * Events are stamped with wall time derived from the executor's clock and wallOffset_.
 */
#include "platform/sim/sim_host.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/calendar.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/typed_value.h"

namespace sim {

namespace {

// A fresh folder under $TMPDIR (or /tmp); empty when none could be made.
std::string makeTemporaryRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string pattern = base + "/quorvel-sim-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) return std::string(buf.data());
  return {};
}

}  // namespace

// --- the host -------------------------------------------------------------------------------

SimHost::SimHost(MachineOptions options) : options_(std::move(options)), random_(options_.randomSeed) {
  machine_.screens = options_.screens;
  root_ = makeTemporaryRoot();
  const std::string& login = options_.loginName;
  folders_.home = root_ + "/Users/" + login;
  folders_.applicationSupport = folders_.home + "/Library/Application Support";
  folders_.launchAgents = folders_.home + "/Library/LaunchAgents";
  folders_.applications = root_ + "/Applications";
  folders_.systemApplications = folders_.applications;
  bundle_.identifier = options_.bundleIdentifier;
  bundle_.name = options_.bundleName;
  bundle_.path = folders_.applications + "/" + options_.bundleName + ".app";
  bundle_.resourcesPath =
      options_.resourcesPath.empty() ? bundle_.path + "/Contents/Resources" : options_.resourcesPath;
  createFolders();

  // defaults_ is built over *store_, so the store must exist first. The members are declared in
  // the same order, so defaults_ is also destroyed first.
  store_ = std::make_unique<os::PlistFileDefaultsStore>(folders_.home + "/Library/Preferences/" +
                                                        options_.bundleIdentifier + ".plist");
  defaults_ = std::make_unique<os::UserDefaults>(*store_);
  defaults_->setObserver([this](const std::string& key, const std::optional<os::Value>& value) {
    Event fields{{"key", key}};
    if (value) {
      fields["value"] = typedValueToJson(*value);
    } else {
      fields["removed"] = true;
    }
    record("defaults", fields);
  });

  clock_ = std::make_unique<ClockImpl>(*this);
  console_ = std::make_unique<ConsoleImpl>(*this);
  userNotifications_ = std::make_unique<UserNotificationsImpl>(*this);
  processes_ = std::make_unique<ProcessesImpl>(*this);
  network_ = std::make_unique<NetworkImpl>(*this);
  workspace_ = std::make_unique<WorkspaceImpl>(*this);
  devices_ = std::make_unique<DevicesImpl>(*this);
  power_ = std::make_unique<PowerImpl>(*this);
  browsers_ = std::make_unique<BrowsersImpl>(*this);
  hotKeys_ = std::make_unique<HotKeysImpl>(*this);
  launchAgents_ = std::make_unique<LaunchAgentsImpl>(*this);
  sounds_ = std::make_unique<SoundsImpl>(*this);
  loginItems_ = std::make_unique<LoginItemsImpl>(*this);
  crashReporter_ = std::make_unique<CrashReporterImpl>(*this);
  updater_ = std::make_unique<UpdaterImpl>(*this);
  webPages_ = std::make_unique<WebPages>(*this);

  executor_.setErrorHandler([this](const std::string& text) { recordError("executor", text); });
  // Installed after the services exist, because the accessors dereference their pointers without a
  // check.
  os::Host::install(this);
  if (root_.empty()) recordError("files", "could not make a temporary folder");
}

// Ends a running program without the exit event or the relaunch that endInstance() gives. The
// program goes first, while its teardown can still reach the installed host.
SimHost::~SimHost() {
  if (running_) {
    ending_ = true;
    ui::Application::end();
    running_ = false;
  }
  dropInstance();
  // A host installed after this one stays in place.
  if (installed() == this) os::Host::install(nullptr);
  if (!root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

SimHost* SimHost::installed() {
  if (!os::Host::isInstalled()) return nullptr;
  return dynamic_cast<SimHost*>(&os::Host::current());
}

void SimHost::createFolders() {
  // With an empty root the paths would start at the real disk's root, such as /Applications, so no
  // folder is made.
  if (root_.empty()) return;
  for (const std::string& dir :
       {folders_.applicationSupport, folders_.launchAgents, folders_.home + "/Library/Preferences",
        folders_.applications, bundle_.path + "/Contents/Resources"}) {
    // Failure lands in ec instead of being thrown, so the remaining folders are still tried.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
}

os::Clock& SimHost::clock() { return *clock_; }
os::Console& SimHost::console() { return *console_; }
os::UserNotifications& SimHost::userNotifications() { return *userNotifications_; }
os::Processes& SimHost::processes() { return *processes_; }
os::Network& SimHost::network() { return *network_; }
os::Workspace& SimHost::workspace() { return *workspace_; }
os::Devices& SimHost::devices() { return *devices_; }
os::Power& SimHost::power() { return *power_; }
os::Browsers& SimHost::browsers() { return *browsers_; }
os::HotKeys& SimHost::hotKeys() { return *hotKeys_; }
os::LaunchAgents& SimHost::launchAgents() { return *launchAgents_; }
os::Sounds& SimHost::sounds() { return *sounds_; }
os::LoginItems& SimHost::loginItems() { return *loginItems_; }
os::CrashReporter& SimHost::crashReporter() { return *crashReporter_; }
os::Updater& SimHost::updater() { return *updater_; }

// With the default start of 08:00:00, 10 s of virtual time and one sleep(60), this gives 08:01:10.
os::Date SimHost::wallNow() const { return options_.startWallTime.adding(executor_.now() + wallOffset_); }

namespace {

// A length of the machine's time off as steps give it; whole seconds print as the scenario wrote them.
double timeOff(double seconds) { return seconds > 0 && std::isfinite(seconds) ? seconds : 0; }
// The 1e15 bound keeps the cast inside the range of long long: 1e300 also equals its own floor,
// but stays a double. 60.0 is written as 60 and 0.5 as 0.5.
Event lengthEvent(double seconds) {
  return seconds == std::floor(seconds) && seconds < 1e15 ? Event(static_cast<long long>(seconds))
                                                          : Event(seconds);
}

}  // namespace

void SimHost::reboot(double seconds) {
  seconds = timeOff(seconds);
  record("reboot", Event{{"seconds", lengthEvent(seconds)}, {"boot", stampOf(wallNow().adding(seconds))}});
  executor_.endAfterCurrentItem([this, seconds] {
    // True even when the last instance has already ended, since instance_ counts launches and is
    // not set back.
    const bool launched = instance_ > 0;
    // Cleared before endInstance(), which would otherwise schedule a relaunch of its own beside
    // the launch below.
    relaunchRequested_ = false;
    if (running_) endInstance();
    // A relaunch that was already on its way dies with the machine.
    executor_.reset();
    // Moved on before launch(), so the new instance's events carry the time after the machine was
    // off.
    wallOffset_ += seconds;
    ++boot_;
    // The executor's clock runs on across boots, so the new boot's clocks are measured from this
    // mark: at virtual time 500 both start again from 0.
    bootStartedAt_ = executor_.now();
    sleptSinceBoot_ = 0;
    if (launched) launch(program_);
  });
}

void SimHost::sleep(double seconds) {
  seconds = timeOff(seconds);
  record("sleep", Event{{"seconds", lengthEvent(seconds)}, {"wake", stampOf(wallNow().adding(seconds))}});
  // wallOffset_ lasts for the host's life, while sleptSinceBoot_ goes back to 0 at a reboot. After
  // 100 s awake and sleep(3600), sinceBoot() gives 3700 and monotonicSinceBoot() still 100.
  wallOffset_ += seconds;
  sleptSinceBoot_ += seconds;
  if (!running_) return;
  executor_.async(os::DispatchQueue::Kind::Main,
                  [this] { workspaceCenter_.post(os::notification_names::kDidWake); });
}

void SimHost::setWallClock(os::Date wall) {
  record("clock", Event{{"set", stampOf(wall)}});
  // Adds just the difference, so wallNow() then equals `wall`: a clock showing 08:00:10 and set to
  // 09:00:00 adds 3590. The event above is recorded first to carry the old time.
  wallOffset_ += wall.since(wallNow());
}

void SimHost::relaunch() {
  // Only a request: nothing ends here. endInstance() acts on the flag when the program terminates,
  // and launch() clears it.
  relaunchRequested_ = true;
  platform("relaunch");
}

// --- the machine -----------------------------------------------------------------------------

void SimHost::setMachine(Machine machine) {
  // Both comparisons need the old machine_, so they come before the move. A differing screen count
  // ends the loop at once, which keeps i within both lists; the same screens in another order
  // count as a change.
  bool frontChanged = machine.frontApplication != machine_.frontApplication;
  bool screensChanged = machine.screens.size() != machine_.screens.size();
  for (std::size_t i = 0; !screensChanged && i < machine.screens.size(); ++i)
    screensChanged = machine.screens[i].id != machine_.screens[i].id ||
                     !(machine.screens[i].frame == machine_.screens[i].frame);
  machine_ = std::move(machine);
  if (frontChanged) {
    showFrontApplication();
    selfActive_ = false;
    postDidActivate();
  }
  if (screensChanged && running_) {
    executor_.async(os::DispatchQueue::Kind::Main,
                    [this] { defaultCenter_.post(os::notification_names::kScreenParametersChanged); });
  }
}

void SimHost::setFrontApplication(const std::string& path) {
  machine_.frontApplication = path;
  showFrontApplication();
  // selfActive_ outranks the machine's front application in selfInFront(), so it has to go before
  // another application can be in front.
  selfActive_ = false;
  postDidActivate();
}

void SimHost::showFrontApplication() {
  // Activating a hidden application shows it again, as the desktop does.
  for (MachineApplication& a : machine_.runningApplications)
    if (a.path == machine_.frontApplication) a.hidden = false;
}

// With no instance running the program is never in front, even if the machine names its bundle;
// frontmost() then treats that path like another application's.
bool SimHost::selfInFront() const {
  return running_ && (selfActive_ || machine_.frontApplication == bundle_.path);
}

os::RunningApplication SimHost::ownApplication() const {
  os::RunningApplication r;
  r.pid = kOwnPid;
  r.localizedName = options_.bundleName;
  r.bundlePath = bundle_.path;
  if (!bundle_.identifier.empty()) r.bundleIdentifier = bundle_.identifier;
  return r;
}

std::optional<os::RunningApplication> SimHost::frontmost() const {
  if (selfInFront()) return ownApplication();
  const std::string& path = machine_.frontApplication;
  if (path.empty()) return std::nullopt;
  for (const auto& a : machine_.runningApplications)
    if (a.path == path) return WorkspaceImpl::running(a);
  // An application that is not listed is known by its path alone: its name comes from the path and
  // no pid or bundle identifier is set.
  os::RunningApplication r;
  r.localizedName = stem(path);
  r.bundlePath = path;
  return r;
}

void SimHost::postDidActivate() {
  if (!running_) return;
  // The front application is looked up when the item runs, not when it is queued. Two quick
  // changes thus post two notifications that both name the later application. With none in front,
  // the notification still goes out, with an empty dictionary.
  executor_.async(os::DispatchQueue::Kind::Main, [this] {
    os::Value::Dict info;
    if (auto front = frontmost()) {
      info["pid"] = os::Value::integer(front->pid);
      info["localizedName"] = os::Value::string(front->localizedName);
      if (front->bundlePath) info["bundlePath"] = os::Value::string(*front->bundlePath);
      if (front->bundleIdentifier) info["bundleIdentifier"] = os::Value::string(*front->bundleIdentifier);
    }
    workspaceCenter_.post(os::notification_names::kDidActivateApplication, nullptr,
                          os::Value::dict(std::move(info)));
  });
}

// --- program instances -----------------------------------------------------------------------

void SimHost::launch(const ui::Program& program) {
  if (running_) {
    recordError("launch", "a program instance is already running");
    return;
  }
  // A relaunch passes program_ itself, so a separate copy is taken before program_ is assigned,
  // and the queued work holds its own.
  ui::Program p = program;
  program_ = p;
  ++instance_;
  running_ = true;
  relaunchRequested_ = false;
  selfActive_ = false;
  record("launch", Event{{"instance", instance_}});
  // Reads the store again before the program starts, so the new instance begins with what the file
  // holds now.
  defaults_->reload();
  executor_.runInMain([p] { ui::Application::launch(p); });
}

void SimHost::applicationDidTerminate() {
  // The request comes from inside the program's own work, so the teardown waits until that work
  // has returned.
  executor_.endAfterCurrentItem([this] { endInstance(); });
}

void SimHost::endInstance() {
  // A second end queued in the same item, such as a termination and a reboot together, finds
  // nothing left to do.
  if (!running_) return;
  record("exit", Event{{"instance", instance_}});
  // What the ended instance's windows do on the way out is not part of the transcript.
  ending_ = true;
  ui::Application::end();
  ending_ = false;
  running_ = false;
  // Must come before the relaunch is scheduled, because it resets the executor and would drop that
  // action too.
  dropInstance();
  if (relaunchRequested_) {
    relaunchRequested_ = false;
    executor_.scheduleAction(executor_.now() + 1, [this] { launch(program_); });
  }
}

// Clears what belongs to the instance. Routes, scripted processes, login items and queued alert
// answers stay, so the next instance meets the same machine.
void SimHost::dropInstance() {
  selfActive_ = false;
  executor_.reset();
  defaultCenter_.removeAllObservers();
  workspaceCenter_.removeAllObservers();
  // Held requests go without their completions being called, as the code that waited for them has
  // ended.
  held_.clear();
  hotKeyHandlers_.clear();
  willRelaunchHandler_ = nullptr;
  // The system lets go of an ended process's power assertions.
  ownAssertions_.clear();
  webPages_->clear();
}

// --- network ---------------------------------------------------------------------------------

const Route* SimHost::route(const std::string& method, const std::string& url) const {
  // Method and address must match exactly, query text included. The pointer leads into routes_, so
  // addRoute() or clearRoutes() can invalidate it.
  const Route* found = nullptr;
  for (const auto& r : routes_)
    if (r.method == method && r.url == url) found = &r;
  return found;
}

void SimHost::addRoute(Route route) {
  for (auto& r : routes_) {
    if (r.method == route.method && r.url == route.url) {
      r = std::move(route);
      return;
    }
  }
  routes_.push_back(std::move(route));
}

std::vector<os::HttpRequest> SimHost::pendingRequests() const {
  std::vector<os::HttpRequest> out;
  for (const auto& h : held_) out.push_back(h.request);
  return out;
}

bool SimHost::answer(std::size_t index, os::HttpResult result) {
  if (index >= held_.size()) return false;
  os::HttpCompletion completion = std::move(held_[index].completion);
  // Removed at once, so a request cannot be answered twice. Later ones move down: after answer(0),
  // the former index 1 is index 0.
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  executor_.async(os::DispatchQueue::Kind::Network,
                  [completion = std::move(completion), result = std::move(result)] { completion(result); });
  return true;
}

// --- hot keys, processes -------------------------------------------------------------------

bool SimHost::pressHotKey(uint32_t keyCode, uint32_t modifiers) {
  bool any = false;
  for (const auto& [id, key] : hotKeyHandlers_) {
    // Modifiers must be equal, not merely included: a key registered with one modifier ignores a
    // press with two.
    if (key.keyCode != keyCode || key.modifiers != modifiers) continue;
    any = true;
    for (os::HotKeyEvent event : {os::HotKeyEvent::pressed, os::HotKeyEvent::released}) {
      // Press and release are separate items, each sharing ownership of the handler, so it stays
      // valid if the key is unregistered in between. The function is tested when the item runs, as
      // it may have been emptied by then.
      executor_.async(os::DispatchQueue::Kind::Main, [handler = key.handler, event] {
        if (*handler) (*handler)(event);
      });
    }
  }
  return any;
}

void SimHost::setLoginItemPaths(std::vector<std::optional<std::string>> paths) {
  loginItemList_.clear();
  // The id counter runs on when the list is replaced, so a new item never takes the id of an
  // earlier one.
  for (auto& path : paths)
    loginItemList_.push_back({"login-item-" + std::to_string(nextLoginItemId_++), std::move(path)});
}

std::vector<std::optional<std::string>> SimHost::loginItemPaths() const {
  std::vector<std::optional<std::string>> out;
  for (const auto& item : loginItemList_) out.push_back(item.path);
  return out;
}

bool SimHost::triggerUpdaterRelaunch() {
  if (!running_ || !willRelaunchHandler_) return false;
  platform("updaterRelaunch");
  // The number ties the queued item to this instance, so a successor started before it runs is not
  // terminated in its place.
  int instance = instance_;
  executor_.async(os::DispatchQueue::Kind::Main, [this, instance] {
    if (!running_ || instance_ != instance) return;
    if (willRelaunchHandler_) willRelaunchHandler_();
    // Checked again because the handler just called may itself have ended the program.
    if (!running_ || instance_ != instance || !ui::Application::isRunning()) return;
    bool wasRequested = relaunchRequested_;
    // Set before terminate(), so that the flag is already in place when endInstance() looks at it.
    // On refusal the earlier value returns, which keeps a relaunch the program had asked for
    // itself.
    relaunchRequested_ = true;
    // A refused request installs nothing: no relaunch is left pending.
    if (!ui::Application::shared().terminate()) relaunchRequested_ = wasRequested;
  });
  return true;
}

void SimHost::scriptProcess(const std::string& path, os::Processes::Result result) {
  scriptedProcesses_[path] = std::move(result);
}

// --- the transcript --------------------------------------------------------------------------

std::vector<std::string> SimHost::consoleLines() const {
  std::vector<std::string> out;
  for (const Event& e : events_)
    if (e.value("event", std::string()) == "stdout") out.push_back(e.value("text", std::string()));
  return out;
}

std::string SimHost::timestamp() { return stampOf(wallNow()); }

std::string SimHost::stampOf(os::Date wall) {
  // To the nearest millisecond, so that steps like 10 x 0.1 s read as the whole second they make.
  // The date part is formatted once per second of wall time.
  long long ms = std::llround(wall.secondsSince1970 * 1000.0);
  // Rounds down for times before 1970 as well, so the remainder stays within 0 to 999: ms = -1
  // gives second -1 and ".999", and ms = -1000 gives second -1 and ".000".
  long long second = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  // stampValid_ is needed because stampSecond_ starts at 0, which is itself a real second.
  if (!stampValid_ || second != stampSecond_) {
    stampPrefix_ = os::DateFormatter("yyyy-MM-dd HH:mm:ss", options_.timeZone, "en_US_POSIX")
                       .string(os::Date::fromSeconds(static_cast<double>(second)));
    stampSecond_ = second;
    stampValid_ = true;
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms - second * 1000));
  return stampPrefix_ + buf;
}

void SimHost::record(const std::string& event, const Event& fields) {
  // The JSON type keeps insertion order, so "t" and "event" stay in front; fields of those names
  // are skipped below and cannot overwrite them.
  Event e = Event::object();
  e["t"] = timestamp();
  e["event"] = event;
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it)
      if (it.key() != "t" && it.key() != "event") e[it.key()] = it.value();
  }
  if (!keepEvents_) {
    if (eventObserver_) eventObserver_(e);
    return;
  }
  events_.push_back(std::move(e));
  // The observer gets a reference into events_, which later recording or clearEvents() can
  // invalidate, so it must copy what it wants to keep.
  if (eventObserver_) eventObserver_(events_.back());
}

void SimHost::recordError(const std::string& step, const std::string& text) {
  record("error", Event{{"step", step}, {"text", text}});
}

void SimHost::platform(const std::string& op, const Event& args) {
  // "op" goes in first to lead the event's own fields; an argument of the same name would replace
  // its value.
  Event fields{{"op", op}};
  for (auto it = args.begin(); it != args.end(); ++it) fields[it.key()] = it.value();
  record("platform", fields);
}

}  // namespace sim
