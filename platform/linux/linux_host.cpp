#include "platform/linux/linux_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/bridge/host_manifests.h"
#include "platform/linux/folders.h"
#include "platform/linux/system_info.h"
#include "platform/ui/alert.h"

namespace linuxhost {

namespace {

os::Bundle makeBundle(std::string resourcesPath) {
  os::Bundle b;
  b.identifier = LinuxHost::kBundleIdentifier;
  b.name = LinuxHost::kBundleName;
  std::string exe = executablePath();
  b.path = exe.empty() ? std::string() : os::deletingLastPathComponent(exe);
  const char* overridden = std::getenv("QUORVEL_RESOURCES");
  b.resourcesPath = overridden && *overridden ? std::string(overridden) : std::move(resourcesPath);
  return b;
}

// A folder of the program's own, made owner-only when it is made here: no one else can put a file
// in it (the settings file and the instance lock live in it).
bool makeOwnFolder(os::FileSystem& files, const std::string& folder, std::string* error) {
  const bool existed = files.isDirectory(folder);
  if (!files.createDirectory(folder, error)) return false;
  if (!existed) ::chmod(folder.c_str(), 0700);
  return true;
}

// The settings file's path, its folder made (a failure shows later as a failed save).
std::string defaultsFile(os::FileSystem& files) {
  std::string folder = configHome() + "/quorvel";
  std::string error;
  if (!makeOwnFolder(files, folder, &error)) std::fprintf(stderr, "defaults: %s\n", error.c_str());
  // Every change of a setting writes this folder anew: a kill mid-write leaves its temporary file.
  PosixProcesses processes;
  files.removeStaleTemporaries(folder, [&processes](int pid) { return processes.isRunning(pid); });
  return folder + "/" + LinuxHost::kBundleIdentifier + ".plist";
}

uint64_t randomSeed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

void printAlert(const ui::Alert& alert) {
  std::fprintf(stderr, "alert: %s%s%s\n", alert.messageText.c_str(),
               alert.informativeText.empty() ? "" : " - ", alert.informativeText.c_str());
}

}  // namespace

bool InstanceLock::acquire(const std::string& path, double waitSeconds) {
  if (fd_ >= 0) return true;
  error_.clear();
  heldElsewhere_ = false;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == ENOENT) {
    os::FileSystem files;
    makeOwnFolder(files, os::deletingLastPathComponent(path), nullptr);
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  // A lock needs no writing: a lock file on a read-only file system still serves.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    const int cannotWrite = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) errno = cannotWrite;
  }
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(waitSeconds > 0 ? waitSeconds : 0));
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // No lock on this file system (ENOLCK, EOPNOTSUPP...): nobody holds it.
      error_ = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    auto now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), deadline - now));
  }
  ::close(fd);
  error_ = "held by another process";
  heldElsewhere_ = true;
  return false;
}

void InstanceLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

std::string crashReportsFolder() {
  return xdgFolders().applicationSupport + "/" + LinuxHost::kBundleIdentifier + "/CrashReports";
}

std::string instanceLockPath() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0' || std::strchr(host, '/'))
    std::strcpy(host, "localhost");
  return configHome() + "/quorvel/instance-" + host + ".lock";
}

std::string runtimeInstanceLockPath() {
  const std::string runtime = runtimeFolder();
  return runtime.empty() ? std::string() : runtime + "/quorvel-" + std::to_string(getuid()) + ".lock";
}

std::string resourcesFolderFor(const std::string& executable, const std::string& installedRelative,
                               const std::string& buildTree) {
  if (executable.empty() || installedRelative.empty()) return buildTree;
  const std::string installed =
      std::filesystem::path(os::deletingLastPathComponent(executable) + "/" + installedRelative)
          .lexically_normal()
          .string();
  return os::FileSystem().isDirectory(installed) ? installed : buildTree;
}

bool takeRelaunchMark() {
  const bool marked = std::getenv(kRelaunchVariable) != nullptr;
  unsetenv(kRelaunchVariable);
  return marked;
}

LinuxHost::Uninstall::~Uninstall() {
  if (os::Host::isInstalled() && &os::Host::current() == host) os::Host::install(nullptr);
}

LinuxHost::LinuxHost(std::string resourcesPath)
    : executor_(std::make_unique<ThreadExecutor>(TimerThreads::MainLoop)),
      folders_(xdgFolders()),
      bundle_(makeBundle(std::move(resourcesPath))),
      store_(defaultsFile(files_)),
      random_(randomSeed()) {
  ThreadExecutor* executor = executor_.get();
  // The settings a start-up or a screen changes in one go are one write (with its fsyncs), made
  // once the change's main-queue item has run; the start-up's own, which no one has asked for yet,
  // once its first window is up: the first window does not wait for them.
  defaults_.writeBehind([this, executor](std::function<void()> write) {
    executor->async(os::DispatchQueue::Kind::Main,
                    [this, write = std::move(write)]() mutable { afterFirstWindow(std::move(write)); });
  });
  os::NotificationCenter* center = &workspaceCenter_;
  bool watching = wakeWatch_.start([executor, center] {
    executor->async(os::DispatchQueue::Kind::Main,
                    [center] { center->post(os::notification_names::kDidWake); });
  });
  if (!watching)
    std::fprintf(stderr, "quorvel: waking from sleep cannot be watched: %s\n", std::strerror(errno));
  if (!store_.readError().empty()) {
    std::fprintf(stderr,
                 "quorvel: cannot read the settings file %s (%s): it is left as it is, and this run keeps "
                 "its settings in memory only\n",
                 store_.path().c_str(), store_.readError().c_str());
  } else if (!store_.movedAsideTo().empty()) {
    std::fprintf(stderr,
                 "quorvel: the settings file did not parse; it is kept as %s and the settings start afresh\n",
                 store_.movedAsideTo().c_str());
  }
}

LinuxHost::~LinuxHost() {
  // In this order, while every service is still alive: no wake-up or completion is posted after
  // the network has gone, and the executor's threads finish their last work before the services go.
  wakeWatch_.stop();
  workspace_.stop();
  // While the instance lock is held: a relaunched instance's socket at the same path is not ours.
  browsers_.stop();
  network_.reset();
  ThreadExecutor* executor = executor_.get();
  delete executor;  // executor() stays valid for threads that end inside its destructor
  (void)executor_.release();
}

bool LinuxHost::acquireInstanceLock(double waitSeconds) {
  lockNote_.clear();
  if (!lock_.acquire(instanceLockPath(), waitSeconds)) {
    if (lock_.heldElsewhere()) return false;
    // A read-only or lock-less config folder never stops the start.
    const std::string why = lock_.error();
    const std::string runtime = runtimeInstanceLockPath();
    if (!runtime.empty() && lock_.acquire(runtime, waitSeconds)) {
      lockNote_ = "the instance lock cannot be kept at " + why + "; it is kept at " + runtime;
    } else if (lock_.heldElsewhere()) {
      return false;
    } else {
      lockNote_ = "the instance lock cannot be kept at " + why + " nor in a runtime folder (" +
                  (runtime.empty() ? std::string("XDG_RUNTIME_DIR is not set") : lock_.error()) +
                  "): a second start is not refused";
    }
  }
  // Only the one running instance watches the desktop.
  workspace_.start();
  return true;
}

void LinuxHost::startBrowserBridge() {
  // The manifests' fsync'd writes run on a worker, so the first window does not wait for them;
  // the socket listens, on the main queue, only once the manifests naming the host are written.
  ThreadExecutor* executor = executor_.get();
  executor->async(os::DispatchQueue::Kind::Global, [this, executor] {
    installBrowserManifests();
    executor->async(os::DispatchQueue::Kind::Main, [this] { listenForBrowsers(); });
  });
}

void LinuxHost::installBrowserManifests() {
  const std::string exe = executablePath();
  const std::string hostPath =
      exe.empty() ? std::string() : os::deletingLastPathComponent(exe) + "/" + bridge::kHostExecutable;
  if (!hostPath.empty() && files_.fileExists(hostPath)) {
    for (const std::string& error : bridge::installHostManifests(hostPath, homeFolder(), configHome()).errors)
      std::fprintf(stderr, "quorvel: browser bridge manifest: %s\n", error.c_str());
  } else {
    std::fprintf(stderr, "quorvel: no %s beside the program: browsers cannot reach it\n",
                 bridge::kHostExecutable);
  }
}

void LinuxHost::listenForBrowsers() {
  // A browser's host is believed for the browser that started it, the one in front.
  browsers_.setFrontProcess([this] { return workspace_.frontProcess(); });
  const std::string socket = bridge::socketPath();
  if (socket.empty() || !browsers_.listen(socket))
    std::fprintf(stderr, "quorvel: the browser bridge cannot listen (%s)\n",
                 socket.empty() ? "XDG_RUNTIME_DIR is not set" : socket.c_str());
}

os::Network& LinuxHost::network() {
  std::call_once(networkMade_, [this] { network_ = std::make_unique<CurlNetwork>(); });
  return *network_;
}

std::string LinuxHost::loginName() const { return currentLoginName(); }
std::string LinuxHost::timeZoneId() const { return zone_.zoneId(); }
std::string LinuxHost::localeId() const { return locale_; }
std::string LinuxHost::systemVersion() const { return currentSystemVersion(); }

uint64_t LinuxHost::heldModifierFlags() const {
  ui::Presentation* front = frontEnd_.load();
  return front ? front->heldModifierFlags() : 0;
}

bool LinuxHost::statusItemsShow() {
  ui::Presentation* front = frontEnd_.load();
  return front && front->statusItemsShow();
}

std::vector<ui::Screen> LinuxHost::screens() {
  if (ui::Presentation* front = frontEnd_.load()) return front->screens();
  return {ui::Screen{0, ui::Rect(0, 0, 1920, 1080)}};
}

// Headless, no one can answer an alert: it is dismissed without a button, so nothing is ever
// confirmed on the user's behalf.
int LinuxHost::runModalAlert(ui::Alert& alert) {
  if (ui::Presentation* front = frontEnd_.load()) return front->runModalAlert(alert);
  printAlert(alert);
  return -1;
}

void LinuxHost::beginSheetAlert(ui::Alert& alert, ui::Window& parent, std::function<void(int)> completion) {
  if (ui::Presentation* front = frontEnd_.load())
    return front->beginSheetAlert(alert, parent, std::move(completion));
  printAlert(alert);
  if (completion) os::DispatchQueue::main().async([c = std::move(completion)] { c(-1); });
}

std::optional<std::vector<std::string>> LinuxHost::runModalPanel(ui::OpenPanel& panel) {
  if (ui::Presentation* front = frontEnd_.load()) return front->runModalPanel(panel);
  return std::nullopt;
}

void LinuxHost::afterFirstWindow(std::function<void()> work) {
  if (!work) return;
  if (startUpShown_ || !frontEnd_.load()) {
    work();
    return;
  }
  afterFirstWindow_.push_back(std::move(work));
  if (afterFirstWindow_.size() > 1) return;
  // A start that shows no window holds nothing for long.
  os::performAfterDelay(kFirstWindowWaitSeconds, [alive = std::weak_ptr<bool>(alive_), this] {
    if (alive.lock()) firstWindowShown();
  });
}

void LinuxHost::firstWindowShown() {
  startUpShown_ = true;
  for (std::function<void()>& work : std::exchange(afterFirstWindow_, {})) work();
}

void LinuxHost::applicationDidTerminate() {
  executor_->stopMain();
  // On disk before anything else runs: the next instance, a relaunch, reads it.
  defaults_.flush();
  if (!relaunchRequested_.exchange(false)) return;
  std::string exe = executablePath();
  if (exe.empty() ||
      !processes_.spawnDetached(exe, processArguments(), {std::string(kRelaunchVariable) + "=1"}, true))
    std::fprintf(stderr, "relaunch: cannot start %s\n", exe.c_str());
}

}  // namespace linuxhost
