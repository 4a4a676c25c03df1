#pragma once
// Keeps the covers up where the compositor stacks by its own rules and the program stays on
// Wayland (sway and other wlroots compositors): their keys can take a cover to another
// workspace or the scratchpad, end its full-screen state, or its output can go.
//
// Promises:
//  - While a window of a cover's level shows and the application loses the activation it had
//    since the covers were last put up, or a cover leaves the full-screen state, exposure and
//    screen it had, the covers are put up again within a second: each is unmapped and mapped
//    anew (the renderer shows it again at its frame, full screen on its own output), which such a
//    compositor places on that output's current workspace with the keyboard, and the standard
//    error says so. Put up again at most once a second. What the compositor never gave (weston
//    gives no activation to a seat without a keyboard) is no loss.
//  - Watches only on a Wayland platform; elsewhere it does nothing.
//  Make after the QApplication, on the main thread; destroy before the presenter.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

#include "platform/desktop/presenter.h"

namespace desktop {

class CoverKeeper : public QObject {
 public:
  explicit CoverKeeper(Presenter& presenter);
  CoverKeeper(const CoverKeeper&) = delete;
  CoverKeeper& operator=(const CoverKeeper&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The visible top-level widgets of a cover's level.
  std::vector<QWidget*> covers() const;
  // Whether a cover lost a hold on its output that it had; notes the holds it has.
  bool coverLost();
  void soon();
  void check();

  Presenter& presenter_;
  QTimer debounce_;
  QElapsedTimer lastPutUp_;
  bool puttingUp_ = false;
  // What the covers have held since they were last put up: the activation, and the covers that
  // stood full screen and exposed on their screen (compared, never followed).
  bool hadActivation_ = false;
  std::vector<const QWidget*> placed_;
};

}  // namespace desktop
