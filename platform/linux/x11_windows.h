#pragma once
// The X display's application windows, as the window manager publishes them (EWMH, ICCCM).
//
// Promises:
//  - front(): the client window of _NET_ACTIVE_WINDOW on the root; where no window manager sets
//    that property (a bare X server), the top-level window that holds the input focus. None when
//    the active window is None or the focus is on no window.
//  - clients(): _NET_CLIENT_LIST, else the mapped top-level windows that are not
//    override-redirect, bottom to top.
//  - iconify(): ICCCM's WM_CHANGE_STATE IconicState to the root; with no window manager running
//    (no client redirects the root's structure) the window is unmapped instead.
//  - watch(): a thread of its own, on a second connection, sleeps until the active-window
//    property, the focus or the set of top-level windows changes, and then calls `changed` (a
//    burst of events gives one call). Nothing wakes it while nothing changes.
//  - Safe to call from any thread: one connection for queries, behind a lock.
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace linuxhost {

struct X11Client {
  xcb_window_t window = XCB_WINDOW_NONE;
  // _NET_WM_PID, else the process of the local client that made the window as the X server knows
  // it (X-Resource 1.2; programs of old toolkits and Java's name none); 0 when neither tells.
  uint32_t pid = 0;
  // The process the X server records for the window's client (X-Resource 1.2), which no client
  // can rewrite as it can _NET_WM_PID; 0 for a remote client or a server without the extension.
  uint32_t serverPid = 0;
  std::string instance, className;  // WM_CLASS
  bool hidden = false;              // iconic (WM_STATE, _NET_WM_STATE_HIDDEN) or unmapped
  bool desktopShell = false;        // the desktop's own: _NET_WM_WINDOW_TYPE desktop or dock
};

class X11Windows {
 public:
  // nullptr when the display cannot be opened ("" is $DISPLAY).
  static std::unique_ptr<X11Windows> open(const std::string& display);
  ~X11Windows();
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  std::optional<X11Client> front();
  std::vector<X11Client> clients();
  bool iconify(xcb_window_t window);
  // Once; `changed` runs on the watching thread until unwatch() or destruction.
  bool watch(std::function<void()> changed);
  // Returns once the watching thread has ended.
  void unwatch();

 private:
  X11Windows() = default;
  bool connect(const std::string& display);

  // Under the lock.
  std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  std::optional<uint32_t> clientPid(xcb_window_t window);
  xcb_window_t topLevelOf(xcb_window_t window);
  xcb_window_t clientOf(xcb_window_t topLevel, int depth = 2);
  X11Client describe(xcb_window_t window);
  bool windowManagerRunning();
  void drainEvents();

  void watchLoop(xcb_connection_t* c, xcb_window_t root, const std::function<void()>& changed);

  std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  bool clientIdsReady_ = false;  // X-Resource 1.2 or later
  int screen_ = 0;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t wmState_ = XCB_ATOM_NONE, wmChangeState_ = XCB_ATOM_NONE;
  std::string display_;

  int wake_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace linuxhost
