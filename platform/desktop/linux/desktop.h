#pragma once
// The whole desktop front of the Linux host: windows, input, the tray icon, screens, alerts and
// panels, in the house style.
//
// Promises:
//  - The constructor (after the QApplication and the host exist, before the application
//    launches) applies the house style, lets the host's main loop rest in Qt's event loop, and
//    makes the host ask the desktop for screens, alerts, panels and held modifier keys.
//  - Every refresh renders the model's windows, then brings the tray icon in step, then writes
//    where the views stand when QUORVEL_VIEW_FRAMES asks for it (view_frames.h).
//  - Once the first of the model's windows, or the status menu, is exposed on the screen, the
//    host hears firstWindowShown() from the main queue.
//  - raiseWindows() raises the shown windows, bottom to top as last stacked, and activates the top;
//    every activation of the program (the host's activateSelf) does so too, from the main queue.
//  - While a cover shows, the front changing to another application's window raises the windows
//    again, the top one active, at the pace of x11_cover_hold.h, which also holds the covers on
//    X11 against a window manager's workspaces, minimizing and moves.
//  - Where the program stays on Wayland, covers a compositor's keys took away are put up again
//    (cover_keeper.h); on sway the status menu is moved beside its icon through sway's IPC.
//  - whenDisplayEnds(ended): `ended` runs once when the X display or the Wayland compositor goes
//    away, told whether the session goes on (display_end.h).
//  - The destructor hands the host back its headless answers and takes everything down in the
//    order that keeps no dangling reference (front end, tray, input, loop, presenter).
//  Make and destroy on the main thread, never from inside a main-loop item.
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop/input.h"
#include "platform/desktop/linux/cover_keeper.h"
#include "platform/desktop/linux/display_end.h"
#include "platform/desktop/linux/frontend.h"
#include "platform/desktop/linux/host_loop.h"
#include "platform/desktop/linux/x11_cover_hold.h"
#include "platform/desktop/presenter.h"
#include "platform/desktop/tray.h"
#include "platform/desktop/view_frames.h"
#include "platform/linux/linux_host.h"

class QApplication;

namespace desktop {

class FirstWindowWatch;

class Desktop {
 public:
  Desktop(QApplication& qt, linuxhost::LinuxHost& host);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Presenter& presenter() { return *presenter_; }
  // Brings the shown windows in front of other applications' in their own order, the top one
  // active (a second start asks for it); the number raised.
  int raiseWindows();
  void whenDisplayEnds(std::function<void(bool sessionGoesOn)> ended);

 private:
  linuxhost::LinuxHost& host_;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<HostLoop> loop_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<DesktopFrontEnd> frontEnd_;
  std::optional<ViewFrames> frames_;
  // Tells the host when the first window is on the screen (what waited for it then runs).
  std::unique_ptr<FirstWindowWatch> firstWindow_;
  std::unique_ptr<DisplayEndWatch> displayEnd_;
  std::unique_ptr<CoverKeeper> coverKeeper_;
  std::unique_ptr<X11CoverHold> coverHold_;
  // The tray icon's place on the screen in device pixels; empty while it does not show.
  QRect trayIconOnScreen() const;
  // Whether a window of a cover's level (a routine's, a break's, the night's) shows.
  bool coverShows() const;
};

}  // namespace desktop
