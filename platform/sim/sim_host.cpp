#include "platform/sim/sim_host.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/calendar.h"
#include "platform/sim/typed_value.h"
#include "platform/ui/alert.h"
#include "platform/ui/controller.h"
#include "platform/ui/window.h"

namespace sim {

namespace {

std::string stem(const std::string& path) {
  std::string name = os::lastPathComponent(path);
  for (std::string_view extension : {".app", ".desktop"})
    if (name.size() > extension.size() && name.ends_with(extension)) name.resize(name.size() - extension.size());
  return name;
}

// A fresh folder under $TMPDIR (or /tmp); empty when none could be made.
std::string makeTemporaryRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string pattern = base + "/quorvel-sim-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) return std::string(buf.data());
  return {};
}

}  // namespace

std::string windowName(ui::Window& window) {
  if (ui::WindowController* wc = window.windowController()) return wc->className();
  if (!window.role().empty()) return window.role();
  return "cover";
}

// --- services -----------------------------------------------------------------------------

class SimHost::ClockImpl final : public os::Clock {
 public:
  explicit ClockImpl(SimHost& h) : h_(h) {}
  os::Date now() const override { return h_.wallNow(); }
  double monotonic() const override { return h_.executor_.now(); }

 private:
  SimHost& h_;
};

class SimHost::ConsoleImpl final : public os::Console {
 public:
  explicit ConsoleImpl(SimHost& h) : h_(h) {}
  void print(std::string_view line) override { h_.record("stdout", Event{{"text", std::string(line)}}); }
  void printError(std::string_view line) override { h_.record("stderr", Event{{"text", std::string(line)}}); }

 private:
  SimHost& h_;
};

class SimHost::UserNotificationsImpl final : public os::UserNotifications {
 public:
  explicit UserNotificationsImpl(SimHost& h) : h_(h) {}
  void deliver(const std::string& title, const std::string& body, bool /*defaultSound*/) override {
    h_.record("notification", Event{{"title", title}, {"body", body}});
  }

 private:
  SimHost& h_;
};

class SimHost::ProcessesImpl final : public os::Processes {
 public:
  explicit ProcessesImpl(SimHost& h) : h_(h) {}
  Result run(const std::string& path, const std::vector<std::string>& arguments) override {
    h_.platform("processRun", Event{{"argv", argv(path, arguments)}});
    auto it = h_.scriptedProcesses_.find(path);
    if (it != h_.scriptedProcesses_.end()) return it->second;
    return Result{true, 0, ""};
  }
  bool spawnDetached(const std::string& path, const std::vector<std::string>& arguments) override {
    h_.platform("spawnDetached", Event{{"argv", argv(path, arguments)}});
    return true;
  }

 private:
  static Event argv(const std::string& path, const std::vector<std::string>& arguments) {
    Event a = Event::array();
    a.push_back(path);
    for (const auto& s : arguments) a.push_back(s);
    return a;
  }
  SimHost& h_;
};

class SimHost::NetworkImpl final : public os::Network {
 public:
  explicit NetworkImpl(SimHost& h) : h_(h) {}
  void send(os::HttpRequest request, os::HttpCompletion completion) override {
    h_.requests_.push_back(request);
    Event fields{{"method", request.method}, {"url", request.url}};
    fields["body"] = request.body ? Event(*request.body) : Event(nullptr);
    h_.record("http", fields);
    if (!completion) completion = [](const os::HttpResult&) {};
    if (h_.holdRequests_) {
      h_.held_.push_back({std::move(request), std::move(completion)});
      return;
    }
    os::HttpResult result;
    double delay = 0;
    const Route* route = h_.route(request.method, request.url);
    if (!route) {
      result.error = "Could not connect to the server.";
    } else {
      delay = route->delay > 0 ? route->delay : 0;
      if (route->error) {
        result.error = *route->error;
      } else {
        result.response = os::HttpResponse{route->status, route->body, route->headers};
      }
    }
    if (request.totalTimeout > 0 && delay > request.totalTimeout) {
      delay = request.totalTimeout;
      result = os::HttpResult{std::nullopt, "The request timed out."};
    }
    auto complete = [completion = std::move(completion), result = std::move(result)] { completion(result); };
    if (delay <= 0) {
      h_.executor_.async(os::DispatchQueue::Kind::Network, std::move(complete));
    } else {
      h_.executor_.scheduleAction(h_.executor_.now() + delay, [this, complete = std::move(complete)] {
        h_.executor_.async(os::DispatchQueue::Kind::Network, complete);
      });
    }
  }

 private:
  SimHost& h_;
};

class SimHost::WorkspaceImpl final : public os::Workspace {
 public:
  explicit WorkspaceImpl(SimHost& h) : h_(h) {}
  std::optional<os::RunningApplication> frontmostApplication() override { return h_.frontmost(); }
  std::vector<os::RunningApplication> runningApplications() override {
    std::vector<os::RunningApplication> out;
    for (const auto& a : h_.machine_.runningApplications) out.push_back(running(a));
    if (h_.running_) out.push_back(h_.ownApplication());
    return out;
  }
  bool hide(int pid) override {
    auto& apps = h_.machine_.runningApplications;
    auto it =
        std::find_if(apps.begin(), apps.end(), [&](const MachineApplication& a) { return a.pid == pid; });
    h_.platform("hide", Event{{"pid", pid}, {"name", it != apps.end() ? it->name : std::string()}});
    if (it == apps.end()) return false;
    it->hidden = true;
    if (!h_.selfInFront() && h_.machine_.frontApplication == it->path) {
      // The front moves on to the next visible application in the workspace's order.
      std::string next;
      std::size_t at = static_cast<std::size_t>(it - apps.begin());
      for (std::size_t i = 1; i < apps.size(); ++i) {
        const auto& candidate = apps[(at + i) % apps.size()];
        if (!candidate.hidden) {
          next = candidate.path;
          break;
        }
      }
      h_.machine_.frontApplication = next;
      h_.postDidActivate();
    }
    return true;
  }
  std::vector<os::InstalledApplication> installedApplications() override {
    std::vector<os::InstalledApplication> out = h_.machine_.installedApplications;
    for (const MachineApplication& a : h_.machine_.runningApplications) {
      os::RunningApplication r = running(a);
      if (!r.bundlePath) continue;
      auto same = [&](const os::InstalledApplication& i) { return i.path == *r.bundlePath; };
      if (std::none_of(out.begin(), out.end(), same)) out.push_back({*r.bundlePath, r.localizedName});
    }
    return out;
  }
  bool launchApplication(const std::string& path) override {
    const std::vector<os::InstalledApplication> installed = installedApplications();
    const bool known = std::any_of(installed.begin(), installed.end(),
                                   [&](const os::InstalledApplication& i) { return i.path == path; });
    h_.platform("launchApplication", Event{{"path", path}, {"launched", known}});
    return known;
  }
  bool openUrl(const std::string& url) override {
    h_.platform("openUrl", Event{{"url", url}});
    return true;
  }
  void activateSelf() override {
    h_.platform("activate");
    h_.selfActive_ = true;
    h_.postDidActivate();
  }
  bool isSelfActive() override { return h_.selfInFront(); }

  static os::RunningApplication running(const MachineApplication& a) {
    os::RunningApplication r;
    r.pid = a.pid;
    const std::string program = a.windowClass.empty() ? a.executable : a.windowClass;
    r.localizedName = !a.name.empty() ? a.name : !program.empty() ? program : stem(a.path);
    if (!program.empty())
      r.programName = program;
    else if (!a.path.empty())
      r.bundlePath = a.path;
    if (!a.bundleIdentifier.empty()) r.bundleIdentifier = a.bundleIdentifier;
    r.hidden = a.hidden;
    return r;
  }

 private:
  SimHost& h_;
};

class SimHost::DevicesImpl final : public os::Devices {
 public:
  explicit DevicesImpl(SimHost& h) : h_(h) {}
  std::vector<os::CaptureDevice> videoDevices() override { return listed(video()); }
  std::vector<os::CaptureDevice> audioDevices() override { return listed(audio()); }
  std::optional<os::CaptureDevice> defaultAudioInput() override {
    const std::vector<MachineDevice>& all = audio();
    const std::optional<uint32_t>& wanted = h_.machine_.defaultAudioInput;
    for (const MachineDevice& d : all)
      if (!wanted || d.objectId == *wanted) return captureDevice(d);
    return std::nullopt;
  }
  uint32_t isRunningSomewhere(uint32_t objectId) override {
    if (objectId == 0) return 0xFFFFFFFFu;
    // Asked every tick: the lists are looked through where they are.
    for (const std::vector<MachineDevice>* list : {&video(), &audio()})
      for (const MachineDevice& d : *list)
        if (d.objectId == objectId) return d.queryFails ? 0xFFFFFFFFu : d.inUse ? 1 : 0;
    return 0xFFFFFFFFu;
  }
  bool everyCameraCounts() const override { return h_.machine_.everyCameraCounts; }

 private:
  const std::vector<MachineDevice>& video() const {
    if (h_.machine_.videoDevices) return *h_.machine_.videoDevices;
    if (builtInCamera_.empty())
      builtInCamera_ = {MachineDevice{1, "Apple Inc.", "FaceTime HD Camera", std::nullopt, false}};
    builtInCamera_.front().inUse = h_.machine_.cameraInUse;
    return builtInCamera_;
  }
  const std::vector<MachineDevice>& audio() const {
    if (h_.machine_.audioDevices) return *h_.machine_.audioDevices;
    if (builtInMicrophone_.empty())
      builtInMicrophone_ = {MachineDevice{2, "Apple Inc.", "MacBook Pro Microphone", std::string("imic"), false}};
    builtInMicrophone_.front().inUse = h_.machine_.microphoneInUse;
    return builtInMicrophone_;
  }
  static os::CaptureDevice captureDevice(const MachineDevice& d) {
    return {d.objectId, d.manufacturer, d.name, d.inputSource};
  }
  static std::vector<os::CaptureDevice> listed(const std::vector<MachineDevice>& devices) {
    std::vector<os::CaptureDevice> out;
    for (const MachineDevice& d : devices) out.push_back(captureDevice(d));
    return out;
  }
  SimHost& h_;
  // The machine's built-in devices when the scenario names none.
  mutable std::vector<MachineDevice> builtInCamera_;
  mutable std::vector<MachineDevice> builtInMicrophone_;
};

class SimHost::PowerImpl final : public os::Power {
 public:
  explicit PowerImpl(SimHost& h) : h_(h) {}
  uint32_t createAssertion(const std::string& type, int /*level*/, const std::string& name) override {
    uint32_t id = h_.nextAssertionId_++;
    h_.ownAssertions_[id] = {type, name};
    h_.platform("assertionCreate", Event{{"id", id}, {"type", type}, {"name", name}});
    return id;
  }
  void releaseAssertion(uint32_t id) override {
    h_.platform("assertionRelease", Event{{"id", id}});
    h_.ownAssertions_.erase(id);
  }
  std::optional<os::Value> assertionsByProcess() override {
    if (h_.machine_.assertionListingFails) return std::nullopt;
    os::Value::Dict byPid;
    auto add = [&](int pid, const std::string& process, const std::string& type) {
      os::Value& list = byPid[std::to_string(pid)];
      if (!list.asArray()) list = os::Value::array();
      list.asArray()->push_back(os::Value::dict(
          {{"AssertionTrueType", os::Value::string(type)}, {"Process Name", os::Value::string(process)}}));
    };
    int made = 0;
    for (const auto& a : h_.machine_.assertions) {
      int pid = a.pid;
      if (pid == 0) {
        for (const auto& app : h_.machine_.runningApplications)
          if (app.name == a.process) pid = app.pid;
      }
      if (pid == 0) pid = 9000 + made++;
      add(pid, a.process, a.type);
    }
    for (const auto& [id, own] : h_.ownAssertions_) add(kOwnPid, h_.options_.bundleName, trueType(own.type));
    return os::Value::dict(std::move(byPid));
  }

 private:
  // The system lists an assertion under the type it stands for, not the older alias it was made by.
  static std::string trueType(const std::string& type) {
    return type == "NoDisplaySleepAssertion" ? "PreventUserIdleDisplaySleep" : type;
  }
  SimHost& h_;
};

class SimHost::BrowsersImpl final : public os::Browsers {
 public:
  explicit BrowsersImpl(SimHost& h) : h_(h) {}
  std::optional<std::string> activeTabUrl(const std::string& browser) override {
    auto it = h_.machine_.browsers.find(browser);
    if (it == h_.machine_.browsers.end()) return std::nullopt;
    return it->second;
  }
  bool setActiveTabUrl(const std::string& browser, const std::string& url) override {
    auto it = h_.machine_.browsers.find(browser);
    if (it == h_.machine_.browsers.end()) return false;
    it->second = url;
    h_.platform("setBrowserTab", Event{{"browser", browser}, {"url", url}});
    return true;
  }

 private:
  SimHost& h_;
};

class SimHost::HotKeysImpl final : public os::HotKeys {
 public:
  explicit HotKeysImpl(SimHost& h) : h_(h) {}
  uint32_t registerHotKey(uint32_t keyCode, uint32_t modifiers,
                          std::function<void(os::HotKeyEvent)> handler) override {
    h_.platform("hotKeyRegister", Event{{"keyCode", keyCode}, {"modifiers", modifiers}});
    if (h_.refuseHotKeys_) return 0;
    uint32_t id = h_.nextHotKeyId_++;
    h_.hotKeyHandlers_[id] = {keyCode, modifiers,
                              std::make_shared<std::function<void(os::HotKeyEvent)>>(std::move(handler))};
    return id;
  }
  void unregisterHotKey(uint32_t id) override { h_.hotKeyHandlers_.erase(id); }

 private:
  SimHost& h_;
};

class SimHost::LaunchAgentsImpl final : public os::LaunchAgents {
 public:
  explicit LaunchAgentsImpl(SimHost& h) : h_(h) {}
  void load(const std::string& plistPath, bool persistent) override {
    h_.platform("launchAgentLoad", Event{{"path", plistPath}, {"persistent", persistent}});
  }
  void unload(const std::string& plistPath, bool persistent) override {
    h_.platform("launchAgentUnload", Event{{"path", plistPath}, {"persistent", persistent}});
  }

 private:
  SimHost& h_;
};

class SimHost::SoundsImpl final : public os::Sounds {
 public:
  explicit SoundsImpl(SimHost& h) : h_(h) {}
  bool play(const std::string& name) override {
    if (name.empty()) return false;
    for (const char* type : {"wav", "mp3", "aiff", "m4a", "caf", ""}) {
      if (h_.bundle_.pathForResource(name, type)) {
        h_.record("sound", Event{{"name", name}});
        return true;
      }
    }
    return false;
  }

 private:
  SimHost& h_;
};

class SimHost::LoginItemsImpl final : public os::LoginItems {
 public:
  explicit LoginItemsImpl(SimHost& h) : h_(h) {}
  std::optional<std::vector<os::LoginItem>> snapshot() override {
    if (!h_.loginItemsReadable_) return std::nullopt;
    std::vector<os::LoginItem> out;
    for (const auto& item : h_.loginItemList_) out.push_back({item.id});
    return out;
  }
  std::optional<std::string> resolve(const os::LoginItem& item) override {
    auto it = find(item);
    if (it == h_.loginItemList_.end()) return std::nullopt;
    return it->path;
  }
  bool insert(const std::string& path, const std::optional<os::LoginItem>& after) override {
    if (!h_.loginItemsReadable_) return false;
    auto& list = h_.loginItemList_;
    auto at = list.begin();
    if (after) {
      auto it = find(*after);
      if (it == list.end()) return false;
      at = it + 1;
    }
    auto index = at - list.begin();
    list.insert(at, {"login-item-" + std::to_string(h_.nextLoginItemId_++), path});
    h_.platform("loginItemInsert", Event{{"path", path}, {"index", index}});
    return true;
  }
  bool remove(const os::LoginItem& item) override {
    auto it = find(item);
    if (it == h_.loginItemList_.end()) return false;
    Event fields{{"path", it->path ? Event(*it->path) : Event(nullptr)},
                 {"index", it - h_.loginItemList_.begin()}};
    h_.loginItemList_.erase(it);
    h_.platform("loginItemRemove", fields);
    return true;
  }

 private:
  std::vector<MachineLoginItem>::iterator find(const os::LoginItem& item) {
    return std::find_if(h_.loginItemList_.begin(), h_.loginItemList_.end(),
                        [&](const MachineLoginItem& m) { return m.id == item.id; });
  }
  SimHost& h_;
};

class SimHost::CrashReporterImpl final : public os::CrashReporter {
 public:
  explicit CrashReporterImpl(SimHost& h) : h_(h) {}
  void start(const std::string& endpoint, bool debug) override {
    h_.platform("crashReporterStart", Event{{"endpoint", endpoint}, {"debug", debug}});
  }

 private:
  SimHost& h_;
};

class SimHost::UpdaterImpl final : public os::Updater {
 public:
  explicit UpdaterImpl(SimHost& h) : h_(h) {}
  void checkInBackground() override { h_.platform("updateCheck", Event{{"userInitiated", false}}); }
  void checkUserInitiated() override { h_.platform("updateCheck", Event{{"userInitiated", true}}); }
  void setWillRelaunchHandler(std::function<void()> handler) override {
    h_.willRelaunchHandler_ = std::move(handler);
  }

 private:
  SimHost& h_;
};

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
  os::Host::install(this);
  if (root_.empty()) recordError("files", "could not make a temporary folder");
}

SimHost::~SimHost() {
  if (running_) {
    ending_ = true;
    ui::Application::end();
    running_ = false;
  }
  dropInstance();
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
  if (root_.empty()) return;
  for (const std::string& dir :
       {folders_.applicationSupport, folders_.launchAgents, folders_.home + "/Library/Preferences",
        folders_.applications, bundle_.path + "/Contents/Resources"}) {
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

os::Date SimHost::wallNow() const { return options_.startWallTime.adding(executor_.now() + wallOffset_); }

void SimHost::sleep(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
  // Whole seconds print as the scenario wrote them.
  Event length = seconds == std::floor(seconds) && seconds < 1e15 ? Event(static_cast<long long>(seconds))
                                                                  : Event(seconds);
  record("sleep", Event{{"seconds", length}, {"wake", stampOf(wallNow().adding(seconds))}});
  wallOffset_ += seconds;
  if (!running_) return;
  executor_.async(os::DispatchQueue::Kind::Main,
                  [this] { workspaceCenter_.post(os::notification_names::kDidWake); });
}

void SimHost::setWallClock(os::Date wall) {
  record("clock", Event{{"set", stampOf(wall)}});
  wallOffset_ += wall.since(wallNow());
}

void SimHost::relaunch() {
  relaunchRequested_ = true;
  platform("relaunch");
}

// --- the machine -----------------------------------------------------------------------------

void SimHost::setMachine(Machine machine) {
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
  selfActive_ = false;
  postDidActivate();
}

void SimHost::showFrontApplication() {
  // Activating a hidden application shows it again, as the desktop does.
  for (MachineApplication& a : machine_.runningApplications)
    if (a.path == machine_.frontApplication) a.hidden = false;
}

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
  os::RunningApplication r;
  r.localizedName = stem(path);
  r.bundlePath = path;
  return r;
}

void SimHost::postDidActivate() {
  if (!running_) return;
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
  ui::Program p = program;
  program_ = p;
  ++instance_;
  running_ = true;
  relaunchRequested_ = false;
  selfActive_ = false;
  record("launch", Event{{"instance", instance_}});
  defaults_->reload();
  executor_.runInMain([p] { ui::Application::launch(p); });
}

void SimHost::applicationDidTerminate() {
  executor_.endAfterCurrentItem([this] { endInstance(); });
}

void SimHost::endInstance() {
  if (!running_) return;
  record("exit", Event{{"instance", instance_}});
  // What the ended instance's windows do on the way out is not part of the transcript.
  ending_ = true;
  ui::Application::end();
  ending_ = false;
  running_ = false;
  dropInstance();
  if (relaunchRequested_) {
    relaunchRequested_ = false;
    executor_.scheduleAction(executor_.now() + 1, [this] { launch(program_); });
  }
}

void SimHost::dropInstance() {
  selfActive_ = false;
  executor_.reset();
  defaultCenter_.removeAllObservers();
  workspaceCenter_.removeAllObservers();
  held_.clear();
  hotKeyHandlers_.clear();
  willRelaunchHandler_ = nullptr;
  // The system lets go of an ended process's power assertions.
  ownAssertions_.clear();
  webPages_->clear();
}

// --- alerts and panels -----------------------------------------------------------------------

void SimHost::queueAlertAnswer(int buttonIndex) { alertAnswers_.emplace_back(buttonIndex); }

void SimHost::queueAlertResponder(std::function<int(ui::Alert&)> responder) {
  if (responder) alertAnswers_.emplace_back(std::move(responder));
}

void SimHost::setUnansweredAlertHandler(std::function<int(ui::Alert&)> handler) {
  unansweredAlert_ = std::move(handler);
}

void SimHost::queuePanelAnswer(std::optional<std::vector<std::string>> paths) {
  panelAnswers_.push_back(std::move(paths));
}

void SimHost::setUnansweredPanelHandler(
    std::function<std::optional<std::vector<std::string>>(ui::OpenPanel&)> handler) {
  unansweredPanel_ = std::move(handler);
}

int SimHost::answerAlert(ui::Alert& alert) {
  int answer = 0;
  if (!alertAnswers_.empty()) {
    AlertAnswer next = std::move(alertAnswers_.front());
    alertAnswers_.pop_front();
    if (auto* index = std::get_if<int>(&next)) {
      answer = *index;
    } else {
      answer = std::get<std::function<int(ui::Alert&)>>(next)(alert);
    }
  } else if (unansweredAlert_) {
    answer = unansweredAlert_(alert);
    if (answer == kAlertEnded) {
      record("alertEnded", Event{{"message", alert.messageText}});
      return -1;
    }
  } else {
    recordError("alert", "unanswered alert: " + alert.messageText);
    answer = 0;
  }
  if (answer < 0) answer = alert.chosenIndex().value_or(0);
  std::size_t count = std::max<std::size_t>(alert.buttonTitles().size(), 1);  // none added: one "OK"
  if (static_cast<std::size_t>(answer) >= count)
    recordError("alert", "button " + std::to_string(answer) + " is not one of the " + std::to_string(count) +
                             " of: " + alert.messageText);
  record("alertAnswer", Event{{"button", answer}});
  return answer;
}

namespace {
Event alertFields(ui::Alert& alert) {
  Event buttons = Event::array();
  for (const auto& title : alert.buttonTitles()) buttons.push_back(title);
  return Event{{"message", alert.messageText}, {"informative", alert.informativeText}, {"buttons", buttons}};
}
}  // namespace

int SimHost::runModalAlert(ui::Alert& alert) {
  record("alert", alertFields(alert));
  executor_.pushMainState(os::MainLoopState::Modal);
  int answer = answerAlert(alert);
  executor_.popMainState();
  return answer;
}

void SimHost::beginSheetAlert(ui::Alert& alert, ui::Window& /*parent*/, std::function<void(int)> completion) {
  record("alert", alertFields(alert));
  int answer = answerAlert(alert);
  if (completion) {
    executor_.async(os::DispatchQueue::Kind::Main,
                    [completion = std::move(completion), answer] { completion(answer); });
  }
}

std::optional<std::vector<std::string>> SimHost::runModalPanel(ui::OpenPanel& panel) {
  record("panel", Event{{"prompt", panel.prompt},
                        {"message", panel.message},
                        {"files", panel.canChooseFiles},
                        {"folders", panel.canChooseDirectories},
                        {"multiple", panel.allowsMultipleSelection}});
  executor_.pushMainState(os::MainLoopState::Modal);
  std::optional<std::vector<std::string>> answer;
  if (!panelAnswers_.empty()) {
    answer = std::move(panelAnswers_.front());
    panelAnswers_.pop_front();
  } else if (unansweredPanel_) {
    answer = unansweredPanel_(panel);
  } else {
    recordError("panel", "unanswered panel: " + (panel.message.empty() ? panel.title : panel.message));
  }
  record("panelAnswer", answer ? Event{{"paths", *answer}} : Event{{"cancel", true}});
  executor_.popMainState();
  return answer;
}

void SimHost::windowVisibilityChanged(ui::Window& window, bool visible) {
  if (ending_) return;
  if (visible && window.contentView()) webPages_->attach(*window.contentView());
  record("window", Event{{"window", windowName(window)}, {"visible", visible}, {"level", window.levelKey()}});
}

void SimHost::viewControllerAppearance(ui::ViewController& vc, ui::Window& window, bool appeared) {
  if (ending_) return;
  if (appeared && window.contentView()) webPages_->attach(*window.contentView());
  record(appeared ? "appear" : "disappear",
         Event{{"controller", vc.className()}, {"window", windowName(window)}});
}

// --- network ---------------------------------------------------------------------------------

const Route* SimHost::route(const std::string& method, const std::string& url) const {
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
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  executor_.async(os::DispatchQueue::Kind::Network,
                  [completion = std::move(completion), result = std::move(result)] { completion(result); });
  return true;
}

// --- hot keys, processes -------------------------------------------------------------------

bool SimHost::pressHotKey(uint32_t keyCode, uint32_t modifiers) {
  bool any = false;
  for (const auto& [id, key] : hotKeyHandlers_) {
    if (key.keyCode != keyCode || key.modifiers != modifiers) continue;
    any = true;
    for (os::HotKeyEvent event : {os::HotKeyEvent::pressed, os::HotKeyEvent::released}) {
      executor_.async(os::DispatchQueue::Kind::Main, [handler = key.handler, event] {
        if (*handler) (*handler)(event);
      });
    }
  }
  return any;
}

void SimHost::setLoginItemPaths(std::vector<std::optional<std::string>> paths) {
  loginItemList_.clear();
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
  int instance = instance_;
  executor_.async(os::DispatchQueue::Kind::Main, [this, instance] {
    if (!running_ || instance_ != instance) return;
    if (willRelaunchHandler_) willRelaunchHandler_();
    if (!running_ || instance_ != instance || !ui::Application::isRunning()) return;
    bool wasRequested = relaunchRequested_;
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
  long long second = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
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
  if (eventObserver_) eventObserver_(events_.back());
}

void SimHost::recordError(const std::string& step, const std::string& text) {
  record("error", Event{{"step", step}, {"text", text}});
}

void SimHost::platform(const std::string& op, const Event& args) {
  Event fields{{"op", op}};
  for (auto it = args.begin(); it != args.end(); ++it) fields[it.key()] = it.value();
  record("platform", fields);
}

}  // namespace sim
