#pragma once
// Shows ui::Window models as Qt Widgets windows.
//
// Promises:
//  - render(window) builds the window's widget tree on first use and brings it up to date after:
//    frame, title, visibility, then the content view tree. A view's widget sits at its frame
//    inside its superview's widget (the model's bottom-left origin turned into Qt's top-left),
//    in the model's back-to-front order; hidden views are not shown. Widgets of views that left
//    the tree are deleted. A window hidden in the model whose Qt window is hidden too is left as
//    it is: the render that shows it again brings it up to date before it shows.
//  - A window that stays hidden in the model for putAwayAfter gives up its widgets and its native
//    window (a web view's page is given back first); the render that shows it again builds them
//    afresh from the model, at the place the window had and with the focus it had.
//  - Each model class is drawn by the renderer registered for it; the one registered last that
//    matches the view (by dynamic type, base classes included) wins, so a subclass's renderer
//    registered after its base's is used for it. The constructor registers the standard controls'
//    renderers (registerStandardRenderers).
//  - User input reaches the model: a click on a rendered button calls its performClick(); an edit
//    in an editable text field is posted to the main queue as TextField::userTyped.
//  - The widgets of views behind a blocking view (ui::View::blocksViewsBehind, a password gate)
//    take no keyboard focus and give up one they had, so Tab passes them by and no key reaches
//    them; they take it again once nothing blocks them.
//  - A user's close of a Qt window (its close button) goes to userClose first; unless that took
//    it, it is posted to the main queue as the model window's performUserClose(). The Qt window
//    only goes when the model hides it.
//  - Windows: each model window is one top-level Qt window at its frame on its screen. A
//    borderless window whose frame covers its screen is frameless and full screen on that screen.
//    Levels above the normal one stay on top. A titled window of its own (no dialog, sheet or
//    menu) that the model does not make resizable has the model's size fixed and no maximise. Roles: "alert"
//    is an application-modal dialog, a sheet (a window with a sheet parent, or the role "sheet") a
//    window-modal dialog attached to its parent's window, "panel" a dialog, "menu" a frameless tool window on
//    top that takes no focus, of the model's size fixed. An alert or panel without a sheet parent belongs to
//    dialogOwner() as it comes up, and stays with it while it shows: each dialog is transient for the window
//    it belongs to, so the window manager keeps it above that window. Nothing grabs the keyboard or the
//    mouse.
//  - A window full screen on its screen that a window manager minimized or moved off it (its
//    middle elsewhere) is offItsPlace(); placeAgain() unmaps it, and the next render maps it again full
//    screen there.
//  - renderAll() stacks the visible windows by ui::stackingRank (then the model's order) and gives
//    the keyboard focus to the model's key window (its first responder's widget), each only when
//    it changed since the last call, so the person's own window switching is left alone
//    meanwhile.
//  - On a window that covers its screen the keyboard focus is its first responder's widget, the
//    control the person moved to (Tab, a click), or else the window itself: never a button Qt chose
//    (the first of the chain as the window comes up, the next one as the focused one hides), so
//    Space there presses nothing the person did not pick.
//  - Bad input never throws: a missing image shows nothing.
//  Call on the main thread, with a QApplication made.
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace desktop {

class Renderer;

// The renderers of the standard controls (standard_renderers.cpp); the constructor registers them.
// A control kind the model gains gets its renderer there.
void registerStandardRenderers(Renderer& renderer);

// Draws one model class. make builds a widget for the view under `parent`; update brings it in
// step with the model and returns false when the widget must be made again (another kind).
struct ViewRenderer {
  std::function<bool(const ui::View& view)> matches;
  std::function<QWidget*(ui::View& view, QWidget* parent, Renderer& renderer)> make;
  std::function<bool(ui::View& view, QWidget& widget, Renderer& renderer)> update;
  // True when the widget draws the view's subviews itself: they get no widgets of their own.
  bool drawsSubviews = false;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Registers `r` for views of class T (and its subclasses, unless a later registration is more
  // specific).
  template <class T>
  void registerRenderer(ViewRenderer r) {
    r.matches = [](const ui::View& v) {
      if constexpr (std::is_same_v<T, ui::View>)
        return true;
      else
        return dynamic_cast<const T*>(&v) != nullptr;
    };
    renderers_.push_back(std::move(r));
  }

  // Builds or updates the window's widgets; returns its top-level widget. A window put away
  // gives back the buffer it was drawn in until it shows again.
  QWidget* render(ui::Window& window);
  // Deletes the widgets of windows not in `keep`.
  void retainOnly(const std::vector<ui::Window*>& keep);
  // One refresh of all windows, `frontToBack` in the model's order: retainOnly, render (back to
  // front), then the stacking order and the key window's focus where they changed. When the
  // last window that showed goes, what the drawing kept (Qt's pixmap cache, the heap's freed
  // memory) is given back to the system.
  void renderAll(const std::vector<ui::Window*>& frontToBack);
  // How long a window stays hidden before its widgets go.
  std::chrono::milliseconds putAwayAfter = std::chrono::seconds(20);
  // The visible top-level widgets bottom to top, as last stacked by renderAll.
  const std::vector<QPointer<QWidget>>& stackingOrder() const { return stacked_; }
  // Those of them whose model window has `level` or a higher one.
  std::vector<QWidget*> shownFromLevel(int level) const;
  // Whether the shown window, full screen on its screen, lies elsewhere now (a window manager
  // moved it or minimized it), by Qt's account or by `middleSeen`, where the window system has
  // its middle.
  bool offItsPlace(const ui::Window& window, std::optional<QPoint> middleSeen = std::nullopt) const;
  // Shows the window anew at the model's place: its Qt window goes here and comes again at the
  // next render, as it first came.
  void placeAgain(const ui::Window& window);
  // While suppressed, a window's Qt window stays hidden: another widget shows it (a file dialog).
  void setSuppressed(const ui::Window& window, bool suppressed);
  // The widget a dialog that comes up now belongs to (its transient parent): the top visible
  // window of the last stacking that is no dialog, sheet or menu itself; nullptr when none shows.
  QWidget* dialogOwner() const;
  QWidget* widgetFor(const ui::Window& window) const;
  // The widget showing `view` as of the last render (nullptr when none).
  QWidget* widgetFor(const ui::View& view) const;
  // The other way round: the model window of a top-level widget, the model view of a widget
  // (nullptr when the widget shows none, or its model is gone).
  ui::Window* windowFor(const QWidget* topLevel) const;
  std::shared_ptr<ui::View> viewFor(const QWidget* widget) const;

  // Where a bundle image's file is; by default the installed host's bundle resources (.png, .gif
  // or the bare name).
  std::function<std::optional<std::string>(const ui::Image&)> imagePath;

  // The model's key window (nullptr: none, or another application in front). Empty (the
  // default): no window is given the focus.
  std::function<ui::Window*()> keyWindow;
  // The Qt screen showing a model screen. Empty (the default): the screen at the model screen's
  // index in ui::backend().screens() among orderedScreens(). nullptr: none; the window is then
  // placed from the first screens.
  std::function<QScreen*(const ui::Screen&)> qtScreenFor;
  // Asked first on a user's close of a window's Qt window; true when it took the close.
  std::function<bool(ui::Window&)> userClose;

  // The widget the person moved the keyboard focus to: with Tab or Shift-Tab, or a click (Input
  // tells).
  void noteChosenFocus(QWidget* widget) { chosenFocus_ = widget; }
  // True when `widget` of a window covering its screen holds the focus by the person's choice or
  // the model's: the one the person moved it to or the key window's first responder's widget.
  bool focusChosen(const QWidget& widget) const;

  // A helper for renderers.
  static QColor qColor(const ui::Color& c);

 private:
  struct Node {
    QPointer<QWidget> widget;
    std::weak_ptr<ui::View> view;
    const ViewRenderer* renderer = nullptr;
    bool seen = false;
    bool blocked = false;  // behind a blocking view as last rendered
    QRect geometry;        // as last set
  };
  struct WindowNode {
    QPointer<QWidget> widget;
    std::weak_ptr<ui::Responder> window;
    // What the window's Qt window was last made as (no flags: not yet); a change re-makes the
    // native window.
    Qt::WindowFlags flags;
    Qt::WindowModality modality = Qt::NonModal;
    QPointer<QWidget> parent;
    // The window a shown alert or panel belongs to, chosen when it came up.
    QPointer<QWidget> owner;
    bool ownerChosen = false;
    QRect placed;             // the geometry last set from the model (none while full screen is left)
    bool fullScreen = false;  // placed full screen on its screen
    // Hidden since; put away at this moment plus putAwayAfter.
    std::optional<std::chrono::steady_clock::time_point> hiddenSince;
    // Put away: what it had that the model does not hold, for the render that builds it again.
    struct Kept {
      QRect placed;    // `placed` then: while the model's place is still that one,
      QRect geometry;  // the window comes back where it was (the person may have moved it)
      QMargins frame;  // the window manager's frame around it
      std::weak_ptr<ui::View> focus;
      bool focusChosen = false;
    };
    std::unique_ptr<Kept> kept;
  };
  void putAwayHidden();
  void schedulePutAway();
  void applyKind(ui::Window& window, WindowNode& node);
  void place(ui::Window& window, QWidget& top, WindowNode& node);
  void restack(const std::vector<ui::Window*>& frontToBack);
  // Puts `backToFront` (children of `parent`) in that order above its other children.
  static void stackChildren(QWidget& parent, const std::vector<QWidget*>& backToFront);
  void focusKeyWindow();
  static void giveBackWhatWasDrawn();
  const ViewRenderer* rendererFor(const ui::View& view) const;
  // Renders `view` (and its subtree) under `parent`, whose model height is `parentHeight`.
  QWidget* renderView(ui::View& view, QWidget* parent, double parentHeight, bool blocked = false);

  std::vector<ViewRenderer> renderers_;
  std::unordered_map<const ui::View*, Node> views_;
  std::unordered_map<const ui::Window*, WindowNode> windows_;
  std::vector<const ui::Window*> suppressed_;
  std::vector<QPointer<QWidget>> stacked_;
  // The key window and focused widget last given the focus.
  QPointer<QWidget> focusedTop_;
  QPointer<QWidget> focusedWidget_;
  QPointer<QWidget> chosenFocus_;
  uint64_t nextName_ = 0;
  bool shownBefore_ = false;  // a window showed after the last refresh
  QTimer putAwayTimer_;
};

}  // namespace desktop
