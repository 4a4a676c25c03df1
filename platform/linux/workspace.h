#pragma once
// The desktop's applications as the program sees them on Linux.
//
// Promises:
//  - An application is its desktop entry (DesktopEntries): bundlePath is the entry's path (its
//    key the entry's file name, lower-cased, without ".desktop"), localizedName its Name,
//    bundleIdentifier its id. A window is matched to an entry by its WM_CLASS or its process's
//    executable (DesktopEntries::match); a window of no entry has no bundlePath, and its
//    programName is its WM_CLASS class, else its instance, else its executable's file name (none
//    for the desktop's own windows, of type desktop or dock). This program's own windows are
//    "<bundle name>" at its executable's path, with the bundle's identifier.
//  - installedApplications(): the desktop entries (DesktopEntries::all), their path, Name and id.
//  - On X11 (start() with $DISPLAY) the front application is the active window's
//    (X11Windows::front()); every change of it is posted as kDidActivateApplication on the
//    workspace centre through the main queue. running applications are the client windows
//    grouped by _NET_WM_PID, in the client list's order (windows that name no pid are left out);
//    hide() iconifies all of a pid's windows; where sway manages them (its IPC socket in
//    $SWAYSOCK), which iconifies none, sway hides them in its scratchpad.
//  - Without an X display (a Wayland session without Xwayland, or none at all) the standard
//    error says so once and no application is ever in front, so nothing is ever hidden. On a
//    Wayland session with Xwayland it says once that native Wayland applications are not seen.
//    Either way seesEveryApplication() is false once started.
//  - launchApplication(): the desktop entry at that path, one of installedApplications(), started
//    with GLib's g_app_info_launch (its Exec line, never a shell); false and a line on the
//    standard error when it is none of them or cannot start.
//  - openUrl(): only an http or https address (webAddressToOpen()) goes to the default handler of
//    its scheme (g_app_info_launch_default_for_uri); any other is refused with a line on the
//    standard error.
//  - Every change of the front to a window not this program's (or to none) runs the hook
//    setWhenFrontLeaves() gave, on the main queue. The front is read once the X events that
//    came together are taken, so a change undone before then is not told.
//  - activateSelf() marks this program active and posts did-activate, then runs the
//    bring-to-front hook on the main queue.
//  Safe to call from any thread once started; start() and stop() on the main thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/desktop_entries.h"
#include "platform/linux/sway_ipc.h"
#include "platform/linux/x11_windows.h"
#include "platform/os/host.h"
#include "platform/os/notifications.h"

namespace linuxhost {

// The address openUrl() opens for `text`: as it is when it parses as an http or https address
// with a host; "https://" + text when text names no scheme (a bare host, or host:port); nullopt
// for anything else (another scheme, spaces, no host, empty).
std::optional<std::string> webAddressToOpen(const std::string& text);

class LinuxWorkspace : public os::Workspace {
 public:
  LinuxWorkspace(os::Executor& executor, os::NotificationCenter& workspaceCenter, const os::Bundle& bundle)
      : executor_(executor), center_(workspaceCenter), bundle_(bundle) {}
  ~LinuxWorkspace() override { stop(); }
  LinuxWorkspace(const LinuxWorkspace&) = delete;
  LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

  // Opens the display $DISPLAY names now and watches the front application.
  void start();
  // No did-activate is posted after it returns.
  void stop();

  std::optional<os::RunningApplication> frontmostApplication() override;
  // The process the X server records for the active window's client (X11Client::serverPid), what
  // a peer is proven against: _NET_WM_PID, which any client may rewrite, only where it agrees.
  // 0 when the server records none.
  int frontProcess();
  std::vector<os::RunningApplication> runningApplications() override;
  std::vector<os::InstalledApplication> installedApplications() override;
  bool hide(int pid) override;
  bool launchApplication(const std::string& path) override;
  bool openUrl(const std::string& url) override;
  void activateSelf() override;
  bool isSelfActive() override;
  bool seesEveryApplication() override { return seesEvery_; }
  // What brings the program's windows in front with the keyboard (the desktop's; none: nothing).
  void setBringToFront(std::function<void()> bring);
  // Runs on the main queue after the front changes to another application's window, or to none.
  void setWhenFrontLeaves(std::function<void()> left);

 private:
  os::RunningApplication describe(const X11Client& client);
  // On the watching thread.
  void frontMayHaveChanged();

  os::Executor& executor_;
  os::NotificationCenter& center_;
  const os::Bundle& bundle_;
  DesktopEntries entries_;
  bool started_ = false;
  bool seesEvery_ = true;            // set by start()
  std::unique_ptr<X11Windows> x11_;  // set by start() before any other thread uses it
  std::optional<SwayIpc> sway_;      // likewise
  std::mutex frontMutex_;
  std::optional<os::RunningApplication> lastFront_;
  std::mutex mutex_;
  bool active_ = false;
  std::function<void()> bringToFront_;
  std::function<void()> frontLeft_;
};

}  // namespace linuxhost
