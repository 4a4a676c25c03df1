#pragma once
// Holds the covers (the blocking window and the windows over the other screens) against what an
// X11 window manager is asked to do with them: a workspace switch, a minimize, a move to another
// monitor, the monitors changing; and takes the activation back from another window at a pace
// that never swaps with it without end.
//
// Promises (main thread; only on Qt's X11 platform, elsewhere it does nothing):
//  - A shown window of a cover's level that can join all spaces is on every workspace: sticky
//    (_NET_WM_STATE_STICKY, _NET_WM_DESKTOP 0xFFFFFFFF) from before it is mapped, and asked again
//    of the window manager once it is.
//  - A cover minimized or moved off its screen is put up again within a second at its place,
//    full screen on its own monitor and X screen, and the activation taken back (paced as
//    below). At most once a second. Its place is the X server's as well as Qt's account of it
//    (which may be late), and it is looked at again for two seconds after each putting-up.
//    It is mapped again once the window manager has let it go (ICCCM's withdrawal: WM_STATE
//    gone or Withdrawn), or after half a second at most.
//  - Once the monitors have changed and settled, the covers lie where the model puts them and
//    are raised again in their order, the blocking window above the others.
//  - takeBack() raises the shown windows and asks the window manager to activate the top one,
//    with the X server's time as a change of a property of its own reads it (a request of time
//    0 is refused by some). Paced by TakeBackPace: another window that keeps taking the
//    activation gets it back at a growing interval, and the standard error says so once a run.
//  Make after the QApplication and the presenter, on the main thread; destroy before them.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/presenter.h"
#include "platform/desktop/take_back_pace.h"

class QWidget;

namespace desktop {

class X11CoverHold : public QObject {
 public:
  // `raise` raises the shown windows in their order, the top one active; `othersInFront` tells
  // whether another application's window holds the activation now.
  X11CoverHold(Presenter& presenter, std::function<void()> raise, std::function<bool()> othersInFront);
  ~X11CoverHold() override;
  X11CoverHold(const X11CoverHold&) = delete;
  X11CoverHold& operator=(const X11CoverHold&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;
  // While a cover shows: the activation taken back, now or when the pace lets it.
  void takeBack();

 private:
  // The shown top-level widgets of a cover's level, bottom to top.
  std::vector<QWidget*> covers() const;
  bool isCover(const QObject* watched) const;
  // A cover shows and another application's window holds the activation.
  bool othersOverCovers() const;
  void makeSticky(QWidget& widget, bool mapped);
  void soon(int ms);
  void check();
  // Where the X server has the middle of the shown widget's window, in Qt's coordinates.
  std::optional<QPoint> middleSeen(QWidget& widget);
  // Whether the window manager has let the unmapped window go, or never had it.
  bool released(xcb_window_t window);
  // The covers let go (or waited for long enough) are shown again.
  void showReleased();
  void activateTop();
  // The X server's time now; XCB_CURRENT_TIME when it cannot be read.
  xcb_timestamp_t serverTime();
  xcb_atom_t atom(const char* name);

  Presenter& presenter_;
  std::function<void()> raise_;
  std::function<bool()> othersInFront_;
  xcb_connection_t* c_ = nullptr;
  // A connection and a window of the hold's own, whose property changes tell the server's time.
  xcb_connection_t* clock_ = nullptr;
  xcb_window_t clockWindow_ = XCB_WINDOW_NONE;
  QTimer settle_;
  QTimer paced_;
  QTimer followUp_;
  QElapsedTimer lastPutUp_;
  bool screensChanged_ = false;
  TakeBackPace pace_;
  // Windows already asked to be sticky while mapped.
  std::vector<QPointer<QWidget>> stuck_;
  // Covers unmapped to be put up again, held hidden until the window manager lets them go.
  struct Withdrawing {
    std::weak_ptr<ui::Responder> window;
    xcb_window_t id;
  };
  std::vector<Withdrawing> withdrawing_;
  QTimer withdrawn_;
  QElapsedTimer withdrawingSince_;
};

}  // namespace desktop
