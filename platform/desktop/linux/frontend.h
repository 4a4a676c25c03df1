#pragma once
// The Linux host's front end: the desktop's answers to ui::Presentation, what the host asks it.
// Qt's screens, alerts and sheets drawn as dialogs of their own model windows, open panels as Qt
// file dialogs.
//
// Promises:
//  - screens(): Qt's screens, the primary first, in model coordinates (y up from the bottom of
//    the first). A screen keeps its id while it stays connected; ids are never reused. The
//    monitors of each further X screen lie to the right of those before, none over another's.
//  - A change of screens (added, removed, another primary, a new geometry) posts the
//    screen-parameters-changed notification on the installed host's default centre from the main
//    queue: once for every burst of changes that come before that post runs.
//  - runModalAlert(): the alert's model window (shown by the model while the alert runs) is
//    rendered at once as an application-modal dialog, then a Modal nested loop runs until a button
//    is chosen (a click on its widget, or a key equivalent the input reaches: Return the first
//    button, Escape a "Cancel" one), the person closes the dialog, or the model hides the window.
//    Returns the chosen index; the person's close answers the "Cancel" button's index where there
//    is one, else -1; a window hidden from code, or a stopped loop, answers -1.
//  - beginSheetAlert(): the window is drawn as a window-modal dialog attached to the parent's
//    window; returns at once; the completion runs on the main queue once answered as above.
//  - runModalPanel(): a file dialog (Qt's own, not the desktop's) set from the panel's fields,
//    run in a Modal nested loop (never QDialog::exec): the chosen paths, or nullopt on Cancel.
//    It is transient for the window it was begun on as a sheet, else for the renderer's
//    dialogOwner(), and stays on top where that window does; it opens in the panel's folder,
//    else in the home, never where the last dialog was left.
//    The panel's model window is not drawn meanwhile.
//  - heldModifierFlags(): what heldModifiers returns; 0 while it is empty.
//  - statusItemsShow(): Qt's system tray answers (a status-notifier host on the session bus, or
//    on X11 a system tray), as Qt decided when it first asked.
//  - Sets on the presenter's renderer: qtScreenFor (by these ids), userClose (for the dialogs it
//    runs), and keyWindow (the running application's key window) when none was set; the
//    destructor takes back the first two.
//  Qt input must reach Qt while the nested loops run (the host's loop rests in Qt: HostLoop).
//  Make, use and destroy on the main thread once a QApplication exists; the presenter and the
//  executor outlive it.
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/presenter.h"
#include "platform/os/runloop.h"
#include "platform/ui/alert.h"
#include "platform/ui/backend.h"

namespace desktop {

class DesktopFrontEnd : public ui::Presentation {
 public:
  // The presenter renders the model's windows, at once where a dialog must be up before its loop.
  DesktopFrontEnd(Presenter& presenter, os::Executor& executor);
  ~DesktopFrontEnd() override;
  DesktopFrontEnd(const DesktopFrontEnd&) = delete;
  DesktopFrontEnd& operator=(const DesktopFrontEnd&) = delete;

  std::vector<ui::Screen> screens() override;
  int runModalAlert(ui::Alert& alert) override;
  void beginSheetAlert(ui::Alert& alert, ui::Window& parent, std::function<void(int)> completion) override;
  std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel& panel) override;
  uint64_t heldModifierFlags() const override { return heldModifiers ? heldModifiers() : 0; }
  bool statusItemsShow() override;

  // The platform's modifier bits of the keys held now (the input's mapping from Qt).
  std::function<uint64_t()> heldModifiers;

  // The Qt screen of a model screen id (nullptr when that screen is gone or unknown).
  QScreen* qtScreen(int id) const;

 private:
  struct Dialog {
    const ui::Window* window;
    bool closedByUser = false;
  };
  struct Sheet {
    ui::Alert* alert;
    std::weak_ptr<ui::Responder> window;
    std::function<void(int)> completion;
  };
  int idFor(QScreen* screen);
  void watch(QScreen* screen);
  void screensChanged();
  bool closedByUser(const ui::Window& window) const;
  // The answer of a running alert, once there is one.
  std::optional<int> answerOf(ui::Alert& alert) const;
  void pollSheets();

  Presenter& presenter_;
  Renderer& renderer_;
  os::Executor& executor_;
  QObject context_;  // Qt connections, and main-queue work that checks for it, end with it
  std::vector<std::pair<QPointer<QScreen>, int>> ids_;
  std::vector<QPointer<QScreen>> watched_;
  int nextId_ = 1;
  bool changePosted_ = false;
  std::vector<Dialog> dialogs_;
  std::vector<Sheet> sheets_;
  os::TimerRef sheetPoll_;
};

}  // namespace desktop
