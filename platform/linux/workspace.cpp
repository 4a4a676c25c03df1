/*
 * Presents the desktop's windows as applications, reports changes of the one in front, and hides,
 * launches and opens on request. start() opens the display and hands X11Windows a callback; on
 * each call the front is read afresh, compared with the last one told, and a difference is queued
 * for the main thread. Without a display x11_ stays null, which the queries and hide() answer with
 * nothing or false, while launching and opening go through GIO and need no display. frontMutex_
 * guards the last front told; mutex_ guards the active flag and the hooks, which are copied under
 * it and run outside it.
 */
#include "platform/linux/workspace.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/linux/gio_library.h"
#include "platform/linux/system_info.h"
#include "platform/os/runloop.h"

namespace linuxhost {
namespace {

// "host:port" and "host" name no scheme; "name:rest" does when name has a scheme's form.
bool namesScheme(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return false;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // Digits that run to the end or to '/', '?' or '#' are a port: in "localhost:8080/x" they stop
  // at the '/', so no scheme is named. "mailto:a@b" has no digit after the colon, so "mailto" is a
  // scheme.
  size_t end = colon + 1;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  const bool port =
      end > colon + 1 && (end == text.size() || text[end] == '/' || text[end] == '?' || text[end] == '#');
  return !port;
}

// The executable's file name of a process, "" when it cannot be read (another user's, gone).
std::string executableOf(uint32_t pid) {
  // The error_code overload keeps a vanished process from throwing.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return "";
  std::string name = exe.filename().string();
  const std::string deleted = " (deleted)";  // replaced by an update while it runs
  // The kernel adds the suffix to the link's target once the file is unlinked: "tool (deleted)"
  // has 14 characters, less 10 leaves "tool". The strict size test keeps the name from becoming
  // empty.
  if (name.size() > deleted.size() &&
      name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
    name.resize(name.size() - deleted.size());
  return name;
}

// Whether a change of front is worth telling. `hidden` is left out, so two windows of one
// application, or one window changing state, count as the same front. Two empty fronts are equal;
// an empty one never equals a present one.
bool sameApplication(const std::optional<os::RunningApplication>& a,
                     const std::optional<os::RunningApplication>& b) {
  if (!a || !b) return !a && !b;
  return a->pid == b->pid && a->bundlePath == b->bundlePath && a->localizedName == b->localizedName;
}

// No front gives an empty dictionary, and a missing path or identifier leaves its key out, so
// receivers must test for each key.
os::Value describeForNotification(const std::optional<os::RunningApplication>& front) {
  os::Value::Dict info;
  if (front) {
    info["pid"] = os::Value::integer(front->pid);
    info["localizedName"] = os::Value::string(front->localizedName);
    if (front->bundlePath) info["bundlePath"] = os::Value::string(*front->bundlePath);
    if (front->bundleIdentifier) info["bundleIdentifier"] = os::Value::string(*front->bundleIdentifier);
  }
  return os::Value::dict(std::move(info));
}

}  // namespace

std::optional<std::string> webAddressToOpen(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Read as unsigned, so bytes above 0x7f pass this test and only controls, the space and DEL are
  // refused.
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  const std::string address = namesScheme(text) ? text : "https://" + text;
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  const std::string scheme = g_uri_get_scheme(uri);  // GLib gives it lower-cased
  const char* host = g_uri_get_host(uri);
  // Settled before the unref, because `host` points into `uri`.
  const bool web = (scheme == "http" || scheme == "https") && host && *host;
  g_uri_unref(uri);
  if (!web) return std::nullopt;
  return address;
}

void LinuxWorkspace::start() {
  if (started_) return;
  // Set before anything can fail, so a failed start is not tried again and its message is printed
  // once.
  started_ = true;
  const char* display = std::getenv("DISPLAY");
  const char* why = nullptr;
  if (!display || !*display)
    why = "no X display ($DISPLAY is not set)";
  else if (!(x11_ = X11Windows::open(display)))
    why = "the X display cannot be opened";
  if (why) {
    seesEvery_ = false;
    std::fprintf(stderr,
                 "quorvel: %s: the application in front cannot be seen, so every application is allowed and "
                 "none is hidden\n",
                 why);
    return;
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  // Either variable is enough. start() goes on regardless, since windows under Xwayland can still
  // be seen and hidden.
  if ((wayland && *wayland) || (session && std::string_view(session) == "wayland")) {
    seesEvery_ = false;
    std::fprintf(stderr,
                 "quorvel: a Wayland session: only X11 applications (through Xwayland) are seen in front and "
                 "hidden; native Wayland applications are never seen, so they are not hidden\n");
  }
  sway_ = SwayIpc::fromEnvironment();
  // A failure here costs only the notices of change; x11_ stays open and the queries keep working.
  if (!x11_->watch([this] { frontMayHaveChanged(); }))
    std::fprintf(stderr, "quorvel: changes of the application in front cannot be watched\n");
  // The front at the start is the base for later comparisons and is not posted. It is read before
  // the lock is taken, so no X round trip happens under frontMutex_.
  std::optional<os::RunningApplication> front = frontmostApplication();
  std::lock_guard<std::mutex> lock(frontMutex_);
  lastFront_ = std::move(front);
}

void LinuxWorkspace::stop() {
  // Ends the watching thread but leaves the display open, so queries still work afterwards.
  if (x11_) x11_->unwatch();
}

void LinuxWorkspace::frontMayHaveChanged() {
  std::optional<os::RunningApplication> front = frontmostApplication();
  // Compared and posted under the lock, so the posts keep the order of the changes.
  std::lock_guard<std::mutex> lock(frontMutex_);
  // The watcher also calls for focus and map events that leave the front as it was; those end
  // here.
  if (sameApplication(front, lastFront_)) return;
  lastFront_ = front;
  os::NotificationCenter* center = &center_;
  executor_.async(os::DispatchQueue::Kind::Main, [center, info = describeForNotification(front)] {
    center->post(os::notification_names::kDidActivateApplication, nullptr, info);
  });
  // The hook is for the front leaving this program, so it is skipped when the new front is our own
  // window; no front at all still runs it.
  if (front && front->pid == static_cast<int>(getpid())) return;
  executor_.async(os::DispatchQueue::Kind::Main, [this] {
    std::function<void()> left;
    {
      std::lock_guard<std::mutex> hooks(mutex_);
      // Copied when the task runs, so the hook set last is used. It is called after the lock is
      // released, because a hook that sets hooks or calls activateSelf() would otherwise deadlock
      // on mutex_.
      left = frontLeft_;
    }
    if (left) left();
  });
}

// Names a window by the first source that fits: this program's bundle, then a desktop entry, then
// what the window says of itself.
os::RunningApplication LinuxWorkspace::describe(const X11Client& client) {
  os::RunningApplication app;
  app.pid = static_cast<int>(client.pid);
  app.hidden = client.hidden;
  if (client.pid != 0 && client.pid == static_cast<uint32_t>(getpid())) {
    app.localizedName = bundle_.name;
    app.bundlePath = executablePath();
    if (!bundle_.identifier.empty()) app.bundleIdentifier = bundle_.identifier;
    return app;
  }
  // A pid of 0 means the window names no process, so there is no executable to look up and the
  // match rests on the WM_CLASS names.
  const std::string executable = client.pid ? executableOf(client.pid) : "";
  if (std::optional<DesktopEntry> entry = entries_.match(client.instance, client.className, executable)) {
    app.localizedName = entry->name;
    app.bundlePath = entry->path;
    app.bundleIdentifier = entry->id;
  } else {
    app.localizedName = !client.className.empty()  ? client.className
                        : !client.instance.empty() ? client.instance
                                                   : executable;
    // A desktop or dock window still gets its localizedName; only programName is withheld.
    if (!client.desktopShell && !app.localizedName.empty()) app.programName = app.localizedName;
  }
  return app;
}

std::optional<os::RunningApplication> LinuxWorkspace::frontmostApplication() {
  if (!x11_) return std::nullopt;
  std::optional<X11Client> front = x11_->front();
  if (!front) return std::nullopt;
  return describe(*front);
}

int LinuxWorkspace::frontProcess() {
  // Takes the pid straight from the X client, without describe() and its lookups.
  std::optional<X11Client> front = x11_ ? x11_->front() : std::nullopt;
  return front ? static_cast<int>(front->serverPid) : 0;
}

std::vector<os::RunningApplication> LinuxWorkspace::runningApplications() {
  std::vector<os::RunningApplication> out;
  if (!x11_) return out;
  for (const X11Client& client : x11_->clients()) {
    if (client.pid == 0) continue;
    auto same = std::find_if(out.begin(), out.end(), [&](const os::RunningApplication& a) {
      return a.pid == static_cast<int>(client.pid);
    });
    // The first window of a pid supplies the name and path; later ones only adjust `hidden`. A
    // hidden window followed by a visible one gives true && false, so the application counts as
    // visible.
    if (same == out.end())
      out.push_back(describe(client));
    else
      same->hidden = same->hidden && client.hidden;  // hidden only when every window is
  }
  return out;
}

bool LinuxWorkspace::hide(int pid) {
  // Windows without a pid carry 0, so hide(0) would otherwise match all of them.
  if (!x11_ || pid <= 0) return false;
  bool any = false;
  for (const X11Client& client : x11_->clients()) {
    if (client.pid != static_cast<uint32_t>(pid)) continue;
    // sway is asked only after the X request went through. Windows already hidden are left alone
    // but still count, so true means the pid has a window, not that one was just hidden.
    if (!client.hidden && x11_->iconify(client.window) && sway_) sway_->hideX11Window(client.window);
    any = true;
  }
  return any;
}

std::vector<os::InstalledApplication> LinuxWorkspace::installedApplications() {
  std::vector<os::InstalledApplication> out;
  for (const DesktopEntry& e : entries_.all()) out.push_back({e.path, e.name, e.id});
  return out;
}

bool LinuxWorkspace::launchApplication(const std::string& path) {
  std::optional<DesktopEntry> entry;
  for (DesktopEntry& e : entries_.all())
    if (e.path == path) entry = std::move(e);
  // Only a path equal to an installed entry's gets past here, so an arbitrary file is never
  // launched.
  if (!entry) {
    std::fprintf(stderr, "launch: \"%s\" is no installed application\n", path.c_str());
    return false;
  }
  GDesktopAppInfo* info = readDesktopEntry(entry->path);
  GError* error = nullptr;
  // An unreadable entry gives a null `info` and leaves `error` null, which is how the message
  // below tells the two failures apart.
  const bool launched =
      info && gio().app_info_launch(reinterpret_cast<GAppInfo*>(info), nullptr, nullptr, &error);
  if (!launched)
    std::fprintf(stderr, "launch: %s cannot be started: %s\n", entry->path.c_str(),
                 error ? error->message : "the entry cannot be read");
  if (error) g_error_free(error);
  if (info) gio().object_unref(info);
  return launched;
}

bool LinuxWorkspace::openUrl(const std::string& url) {
  std::optional<std::string> address = webAddressToOpen(url);
  if (!address) {
    std::fprintf(stderr, "open: \"%s\" is not an http or https address, so it is not opened\n", url.c_str());
    return false;
  }
  GError* error = nullptr;
  // `ready` is tested first, so GIO is not called when the library is missing; `error` then stays
  // null and the message says so.
  const bool opened = gio().ready && gio().app_info_launch_default_for_uri(address->c_str(), nullptr, &error);
  if (!opened)
    std::fprintf(stderr, "open: %s: %s\n", address->c_str(),
                 error         ? error->message
                 : gio().ready ? "no handler"
                               : "GIO is missing");
  if (error) g_error_free(error);
  return opened;
}

void LinuxWorkspace::activateSelf() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set at once, so isSelfActive() is true before either queued task has run.
    active_ = true;
  }
  os::NotificationCenter* center = &center_;
  os::DispatchQueue::main().async(
      [center] { center->post(os::notification_names::kDidActivateApplication); });
  // Active already by the flag or not: another application may hold the keyboard meanwhile.
  os::DispatchQueue::main().async([this] {
    std::function<void()> bring;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Read when the task runs, so a hook set after activateSelf() was called is still used; it
      // runs outside the lock.
      bring = bringToFront_;
    }
    if (bring) bring();
  });
}

void LinuxWorkspace::setBringToFront(std::function<void()> bring) {
  // An empty function takes the hook away, as the callers test it before the call.
  std::lock_guard<std::mutex> lock(mutex_);
  bringToFront_ = std::move(bring);
}

void LinuxWorkspace::setWhenFrontLeaves(std::function<void()> left) {
  std::lock_guard<std::mutex> lock(mutex_);
  frontLeft_ = std::move(left);
}

bool LinuxWorkspace::isSelfActive() {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

}  // namespace linuxhost
