#pragma once
// Keeps the covers up where the compositor stacks by its own rules and the program stays on
// Wayland (sway and other wlroots compositors): their keys can take a cover to another
// workspace or the scratchpad, end its full-screen state, or its output can go.
//
// Promises:
//  - While a window of a cover's level shows and the application loses the activation, or a
//    cover leaves its full-screen state, its exposure or its screen, the covers are put up again
//    within a second: each is unmapped and mapped anew (the renderer shows it again at its
//    frame, full screen on its own output), which such a compositor places on that output's
//    current workspace with the keyboard, and the standard error says so. Put up again at most
//    once a second.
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
  // Whether a cover lost its hold on its output.
  bool coverLost() const;
  void soon();
  void check();

  Presenter& presenter_;
  QTimer debounce_;
  QElapsedTimer lastPutUp_;
  bool puttingUp_ = false;
};

}  // namespace desktop
