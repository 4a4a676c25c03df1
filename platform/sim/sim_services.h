/*
 * Implements the os interfaces on top of one SimHost. Each class keeps a reference to that host
 * and works directly on its state, so the host must outlive its services, and a change made
 * through one service shows in the others. Requests for an outside effect, such as starting a
 * process or opening a URL, are reported to the host as events instead of being carried out, while
 * queries are answered from the machine the scenario describes. HTTP completions and browser
 * answers are handed to the host's executor, not called directly.
 */
#pragma once
// The simulated machine's services behind the host interfaces, each a view of its SimHost's
// state. Included by the host's own sources only.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files.h"
#include "platform/sim/sim_host.h"

namespace sim {

// An application's name from its path: the last component without ".app" or ".desktop".
inline std::string stem(const std::string& path) {
  std::string name = os::lastPathComponent(path);
  // Both extensions are tried in turn, so "Editor.desktop.app" loses the two and becomes "Editor".
  // The size test leaves a name that is nothing but ".app" whole.
  for (std::string_view extension : {".app", ".desktop"})
    if (name.size() > extension.size() && name.ends_with(extension))
      name.resize(name.size() - extension.size());
  return name;
}

class SimHost::ClockImpl final : public os::Clock {
 public:
  explicit ClockImpl(SimHost& h) : h_(h) {}
  os::Date now() const override { return h_.wallNow(); }
  double monotonic() const override { return h_.monotonicSinceBoot(); }
  double sinceBoot() const override { return h_.sinceBoot(); }
  std::string bootId() const override { return h_.bootId(); }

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
  // The sound flag is neither played nor recorded.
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
    // The lookup uses the program's path alone, so a scripted path gives the same result for any
    // arguments. A path without a script gets the stock result below.
    auto it = h_.scriptedProcesses_.find(path);
    if (it != h_.scriptedProcesses_.end()) return it->second;
    return Result{true, 0, ""};
  }
  // Reports a start for any path, without consulting the scripted processes.
  bool spawnDetached(const std::string& path, const std::vector<std::string>& arguments) override {
    h_.platform("spawnDetached", Event{{"argv", argv(path, arguments)}});
    return true;
  }

 private:
  // Puts the program's path first, as in a C argv, followed by the arguments in order.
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
  // Records the request, then either parks it or works out its result from the matching route and
  // queues the completion. Recording comes first, so held requests and those without a route show
  // up in the events too.
  void send(os::HttpRequest request, os::HttpCompletion completion) override {
    // A copy is kept, because the request itself may be moved into held_ further down.
    h_.requests_.push_back(request);
    Event fields{{"method", request.method}, {"url", request.url}};
    // A missing body is recorded as null, which keeps it apart from a body that is present but
    // empty.
    fields["body"] = request.body ? Event(*request.body) : Event(nullptr);
    h_.record("http", fields);
    // A no-op replaces an empty completion, so the places that call it later need no check.
    if (!completion) completion = [](const os::HttpResult&) {};
    // A held request gets no result here: its route is not looked up and nothing is scheduled. The
    // completion waits in held_ beside its request.
    if (h_.holdRequests_) {
      h_.held_.push_back({std::move(request), std::move(completion)});
      return;
    }
    os::HttpResult result;
    double delay = 0;
    const Route* route = h_.route(request.method, request.url);
    if (!route) {
      result.error = kNoRouteError;
    } else {
      // A negative delay counts as none. An error on the route wins over its status, body and
      // headers.
      delay = route->delay > 0 ? route->delay : 0;
      if (route->error) {
        result.error = *route->error;
      } else {
        result.response = os::HttpResponse{route->status, route->body, route->headers};
      }
    }
    // The timeout is settled in advance by comparing it with the route's delay. With a limit of 10
    // and a delay of 30, the completion comes after 10 with the timeout error; a delay of exactly
    // 10 still delivers the route's result. A limit of 0 or less means no limit.
    if (request.totalTimeout > 0 && delay > request.totalTimeout) {
      delay = request.totalTimeout;
      result = os::HttpResult{std::nullopt, "The request timed out."};
    }
    auto complete = [completion = std::move(completion), result = std::move(result)] { completion(result); };
    if (delay <= 0) {
      h_.executor_.async(os::DispatchQueue::Kind::Network, std::move(complete));
    } else {
      // The timer does not call the completion but queues it, so delayed and immediate results
      // both run on the Network queue. The action captures this, so the service has to live until
      // it has fired.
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
  bool seesEveryApplication() override { return h_.seesEveryApplication_; }
  std::vector<os::RunningApplication> runningApplications() override {
    std::vector<os::RunningApplication> out;
    for (const auto& a : h_.machine_.runningApplications) out.push_back(running(a));
    // The program itself is not taken from the machine's list; it is appended last, and only while
    // it runs.
    if (h_.running_) out.push_back(h_.ownApplication());
    return out;
  }
  bool hide(int pid) override {
    auto& apps = h_.machine_.runningApplications;
    auto it =
        std::find_if(apps.begin(), apps.end(), [&](const MachineApplication& a) { return a.pid == pid; });
    // Recorded before the check, so a pid that is not in the list leaves an event with an empty
    // name and then answers false.
    h_.platform("hide", Event{{"pid", pid}, {"name", it != apps.end() ? it->name : std::string()}});
    if (it == apps.end()) return false;
    it->hidden = true;
    // Hiding moves the front only when the hidden application held it. While the program itself is
    // in front, frontApplication stays as it is.
    if (!h_.selfInFront() && h_.machine_.frontApplication == it->path) {
      // The front moves on to the next visible application in the workspace's order.
      std::string next;
      std::size_t at = static_cast<std::size_t>(it - apps.begin());
      // Starts just behind the hidden application and wraps round: hiding index 2 of 4 tries 3, 0
      // and 1. If the others are all hidden too, next stays empty and no application is in front.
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
  // Adds the running applications that have a bundle path to the scenario's installed ones. The
  // test runs against the growing result, so two running copies of one path add a single entry.
  // Applications known by a program name have no bundle path and are skipped.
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
    // Uses the merged list, so an application that is running can be launched even if the scenario
    // does not list it as installed. A launch changes nothing in the machine; the caller just
    // learns whether the path is known.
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
    // Set before the notification is posted, so that whoever reacts to it already finds the new
    // state.
    h_.selfActive_ = true;
    h_.postDidActivate();
  }
  bool isSelfActive() override { return h_.selfInFront(); }

  // Translates a machine entry into what the interface reports. The window class goes before the
  // executable, and either one makes the entry a program with programName set and no bundlePath;
  // only without both does the path become the bundlePath. With just the path
  // "/Applications/Editor.app", the name falls back to "Editor".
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
  // Asked every tick: the machine's lists are visited where they are.
  bool findVideoDevice(const Visit& visit) override { return find(video(), visit); }
  bool findAudioDevice(const Visit& visit) override { return find(audio(), visit); }
  std::optional<os::CaptureDevice> defaultAudioInput() override {
    const std::vector<MachineDevice>& all = audio();
    const std::optional<uint32_t>& wanted = h_.machine_.defaultAudioInput;
    // Without a wanted id the first audio device is the default. A wanted id that matches no
    // device gives nullopt, not the first device.
    for (const MachineDevice& d : all)
      if (!wanted || d.objectId == *wanted) return d;
    return std::nullopt;
  }
  // Answers 1 for in use, 0 for idle, and 0xFFFFFFFF when the id is 0, unknown, or set to fail its
  // query. Video devices are searched first, so an id found in both lists is answered by the video
  // device.
  uint32_t isRunningSomewhere(uint32_t objectId) override {
    if (objectId == 0) return 0xFFFFFFFFu;
    for (const std::vector<MachineDevice>* list : {&video(), &audio()})
      for (const MachineDevice& d : *list)
        if (d.objectId == objectId) return d.queryFails ? 0xFFFFFFFFu : d.inUse ? 1 : 0;
    return 0xFFFFFFFFu;
  }
  bool everyCameraCounts() const override { return h_.machine_.everyCameraCounts; }

 private:
  // Visits devices in list order and stops at the first one the visitor accepts; the result tells
  // whether there was one.
  static bool find(const std::vector<MachineDevice>& devices, const Visit& visit) {
    for (const MachineDevice& d : devices)
      if (visit(d)) return true;
    return false;
  }
  const std::vector<MachineDevice>& video() const {
    if (h_.machine_.videoDevices) return *h_.machine_.videoDevices;
    // Copied from the machine at each call, because the scenario may change the flag between
    // calls; the lists are mutable for this reason. A list given by the scenario, even an empty
    // one, replaces the built-in device, and this flag then plays no part.
    builtInCamera_.front().inUse = h_.machine_.cameraInUse;
    return builtInCamera_;
  }
  const std::vector<MachineDevice>& audio() const {
    if (h_.machine_.audioDevices) return *h_.machine_.audioDevices;
    builtInMicrophone_.front().inUse = h_.machine_.microphoneInUse;
    return builtInMicrophone_;
  }
  SimHost& h_;
  // The machine's built-in devices when the scenario names none.
  mutable std::vector<MachineDevice> builtInCamera_{
      MachineDevice{{1, "Apple Inc.", "FaceTime HD Camera", std::nullopt}, false}};
  mutable std::vector<MachineDevice> builtInMicrophone_{
      MachineDevice{{2, "Apple Inc.", "MacBook Pro Microphone", std::string("imic")}, false}};
};

class SimHost::PowerImpl final : public os::Power {
 public:
  explicit PowerImpl(SimHost& h) : h_(h) {}
  // The level is neither stored nor recorded. Ids come from a counter on the host and are not
  // reused after a release.
  uint32_t createAssertion(const std::string& type, int /*level*/, const std::string& name) override {
    uint32_t id = h_.nextAssertionId_++;
    h_.ownAssertions_[id] = {type, name};
    h_.platform("assertionCreate", Event{{"id", id}, {"type", type}, {"name", name}});
    return id;
  }
  void releaseAssertion(uint32_t id) override {
    h_.platform("assertionRelease", Event{{"id", id}});
    // Releasing an unknown id still leaves an event, and the erase then does nothing.
    h_.ownAssertions_.erase(id);
  }
  // Builds a dictionary from the pid, written as decimal text, to an array with one entry for each
  // assertion. A scenario can make the listing fail, which gives nullopt and not an empty
  // dictionary.
  std::optional<os::Value> assertionsByProcess() override {
    if (h_.machine_.assertionListingFails) return std::nullopt;
    os::Value::Dict byPid;
    auto add = [&](int pid, const std::string& process, const std::string& type) {
      os::Value& list = byPid[std::to_string(pid)];
      // A pid met for the first time has no array yet, so one is made; later assertions of the
      // same pid are appended to it.
      if (!list.asArray()) list = os::Value::array();
      list.asArray()->push_back(os::Value::dict(
          {{"AssertionTrueType", os::Value::string(type)}, {"Process Name", os::Value::string(process)}}));
    };
    int made = 0;
    for (const auto& a : h_.machine_.assertions) {
      int pid = a.pid;
      // An assertion without a pid borrows that of a running application with the same name, the
      // last one if several share it.
      if (pid == 0) {
        for (const auto& app : h_.machine_.runningApplications)
          if (app.name == a.process) pid = app.pid;
      }
      // Still no pid, so one is made up: 9000, then 9001 and so on. Each such assertion takes a
      // new number, so two from the same unlisted process appear under two pids.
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
  // A listed browser takes every request and answers it as the next item of the main queue, at
  // the same virtual moment; its tab moves with the answer.
  void setActiveTabUrl(const std::string& browser, const std::string& url,
                       std::function<void(bool)> done) override {
    const bool listed = h_.machine_.browsers.count(browser) > 0;
    if (listed) h_.platform("setBrowserTab", Event{{"browser", browser}, {"url", url}});
    h_.executor_.async(os::DispatchQueue::Kind::Main, [this, listed, browser, url, done = std::move(done)] {
      // Looked up again because the machine may have changed since the request. The answer is true
      // only if the browser was listed both then and now; a browser removed in between gives false
      // and no tab moves.
      auto it = h_.machine_.browsers.find(browser);
      const bool sent = listed && it != h_.machine_.browsers.end();
      if (sent) it->second = url;
      if (done) done(sent);
    });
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
    // A refused registration has already been recorded; it returns 0 and stores no handler.
    if (h_.refuseHotKeys_) return 0;
    uint32_t id = h_.nextHotKeyId_++;
    // The handler sits behind a shared pointer, so code holding a copy of the pointer can finish
    // the call even if the id is unregistered during it.
    h_.hotKeyHandlers_[id] = {keyCode, modifiers,
                              std::make_shared<std::function<void(os::HotKeyEvent)>>(std::move(handler))};
    return id;
  }
  // Leaves no event, and an unknown id is ignored.
  void unregisterHotKey(uint32_t id) override { h_.hotKeyHandlers_.erase(id); }

 private:
  SimHost& h_;
};

class SimHost::LaunchAgentsImpl final : public os::LaunchAgents {
 public:
  explicit LaunchAgentsImpl(SimHost& h) : h_(h) {}
  // Reports the request alone; the plist is not opened, so a path to no file is accepted as well.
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
    // The types are tried in this order and the search ends at the first one the bundle has, so a
    // sound stored as both wav and mp3 is recorded once. A sound that is not found returns false
    // and leaves no event.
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
  // Hands out ids without paths; a caller gets the path through resolve. An unreadable list gives
  // nullopt, which differs from a readable list with no items.
  std::optional<std::vector<os::LoginItem>> snapshot() override {
    if (!h_.loginItemsReadable_) return std::nullopt;
    std::vector<os::LoginItem> out;
    for (const auto& item : h_.loginItemList_) out.push_back({item.id});
    return out;
  }
  // Gives nullopt both for an item no longer in the list and for one that has no path.
  std::optional<std::string> resolve(const os::LoginItem& item) override {
    auto it = find(item);
    if (it == h_.loginItemList_.end()) return std::nullopt;
    return it->path;
  }
  bool insert(const std::string& path, const std::optional<os::LoginItem>& after) override {
    if (!h_.loginItemsReadable_) return false;
    auto& list = h_.loginItemList_;
    auto at = list.begin();
    // Without an item to follow, the new one goes to the front. With items A and B and after set
    // to A, it lands at index 1. An unknown item to follow makes the call fail with the list
    // unchanged.
    if (after) {
      auto it = find(*after);
      if (it == list.end()) return false;
      at = it + 1;
    }
    // Taken before the insert, which may move the vector's storage and leave the iterator invalid.
    auto index = at - list.begin();
    list.insert(at, {"login-item-" + std::to_string(h_.nextLoginItemId_++), path});
    h_.platform("loginItemInsert", Event{{"path", path}, {"index", index}});
    return true;
  }
  bool remove(const os::LoginItem& item) override {
    auto it = find(item);
    if (it == h_.loginItemList_.end()) return false;
    // Built before the erase, since both the path and the index are read through the iterator that
    // the erase invalidates.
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
    // Kept on the host and not called here; a new handler replaces the earlier one.
    h_.willRelaunchHandler_ = std::move(handler);
  }

 private:
  SimHost& h_;
};

}  // namespace sim
