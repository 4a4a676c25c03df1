#pragma once
// Windows.
//
// Promises:
//  - Every window registers with the running Application when made and unregisters when
//    destroyed; Application::windows() lists them front to back. A window made while no
//    application runs, or left over from an ended instance, belongs to none.
//  - Visibility: setIsVisible / orderFront / makeKeyAndOrderFront show, orderOut / close hide.
//    Each change of visibility is told to ui::backend().windowVisibilityChanged and runs the
//    appear / disappear hooks of the view controllers in the window.
//  - A window that hides ends its sheet: a controller presented as a sheet is dismissed, an
//    alert's sheet window is hidden (its host answers it with no button).
//  - close() from code hides the window without asking windowShouldClose; the window stays
//    usable. performUserClose() is a user's close: refused unless the window is closable, then
//    asks the window's shouldClose callable and its delegate.
//  - The level is stored as the platform's level key the program gave (setLevelKey(21) stays
//    21); levelValue() orders windows.
//  - frame == the content rectangle (the model draws no title bar). screen() is the screen
//    holding the frame's centre, else the one overlapping it most, else none.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace ui {

class Menu;
class View;
class ViewController;
class Window;
class WindowController;

namespace StyleMask {
inline constexpr uint64_t borderless = 0;
inline constexpr uint64_t titled = 1;
inline constexpr uint64_t closable = 2;
inline constexpr uint64_t miniaturizable = 4;
inline constexpr uint64_t resizable = 8;
inline constexpr uint64_t utilityWindow = 1 << 4;
inline constexpr uint64_t docModalWindow = 1 << 6;
inline constexpr uint64_t nonactivatingPanel = 1 << 7;
inline constexpr uint64_t fullSizeContentView = 1 << 15;
inline constexpr uint64_t standard = titled | closable | miniaturizable | resizable;
}  // namespace StyleMask

namespace CollectionBehavior {
inline constexpr uint64_t canJoinAllSpaces = 1;
inline constexpr uint64_t moveToActiveSpace = 2;
inline constexpr uint64_t managed = 4;
inline constexpr uint64_t transient = 8;
inline constexpr uint64_t stationary = 16;
inline constexpr uint64_t fullScreenAuxiliary = 256;
}  // namespace CollectionBehavior

// The platform's window level keys.
namespace WindowLevelKey {
inline constexpr int base = 0;
inline constexpr int minimum = 1;
inline constexpr int desktop = 2;
inline constexpr int backstop = 3;
inline constexpr int normal = 4;
inline constexpr int floating = 5;
inline constexpr int tornOffMenu = 6;
inline constexpr int dock = 7;
inline constexpr int mainMenu = 8;
inline constexpr int status = 9;
inline constexpr int modalPanel = 10;
inline constexpr int popUpMenu = 11;
inline constexpr int dragging = 12;
inline constexpr int screenSaver = 13;
inline constexpr int maximumWindow = 14;
inline constexpr int overlay = 15;
inline constexpr int help = 16;
inline constexpr int utility = 17;
inline constexpr int desktopIcon = 18;
inline constexpr int cursor = 19;
inline constexpr int assistiveTechHigh = 20;
inline constexpr int numberOfKeys = 21;
}  // namespace WindowLevelKey
// The level value of a key (normal 0, floating 3, modal panel 8, pop-up menu 101, ...); keys
// past the table rank above every other level.
int windowLevelForKey(int key);

namespace AnimationBehavior {
inline constexpr int defaultBehavior = 0;
inline constexpr int none = 2;
inline constexpr int documentWindow = 3;
inline constexpr int utilityWindow = 4;
inline constexpr int alertPanel = 5;
}  // namespace AnimationBehavior

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  // Asked by a user's close only.
  virtual bool windowShouldClose(Window& /*window*/) { return true; }
  virtual void windowWillClose(Window& /*window*/) {}
  virtual void windowDidBecomeKey(Window& /*window*/) {}
  virtual void windowDidResignKey(Window& /*window*/) {}
};

class Window : public Responder {
 public:
  // frame == contentRect (+ the screen's origin when a screen is given).
  explicit Window(Rect contentRect = Rect(0, 0, 480, 270), uint64_t styleMask = StyleMask::standard,
                  const std::optional<Screen>& screen = std::nullopt);
  ~Window() override;

  std::shared_ptr<Window> shared_from_this() {
    return std::static_pointer_cast<Window>(Responder::shared_from_this());
  }

  // "" for ordinary windows; "alert", "panel", "sheet", "menu" for the toolkit's own.
  const std::string& role() const { return role_; }
  void setRole(std::string r) { role_ = std::move(r); }
  const std::string& title() const { return title_; }
  void setTitle(std::string t);

  // Level.
  int levelKey() const { return levelKey_; }
  void setLevelKey(int key);
  int levelValue() const { return windowLevelForKey(levelKey_); }

  uint64_t styleMask() const { return styleMask_; }
  void setStyleMask(uint64_t mask);
  bool isClosable() const { return (styleMask_ & StyleMask::closable) != 0; }
  uint64_t collectionBehavior = 0;
  bool canHide = true;
  bool excludedFromWindowsMenu = false;
  bool hidesOnDeactivate = false;
  bool isRestorable = true;
  int animationBehavior = AnimationBehavior::defaultBehavior;
  bool isOpaque = true;
  bool hasShadow = true;
  bool ignoresMouseEvents = false;
  bool isMovableByWindowBackground = false;
  bool titlebarAppearsTransparent = false;
  bool isReleasedWhenClosed = false;  // kept for the program; the model never releases
  Color backgroundColor = Color::windowBackground();
  // The model keeps no cursor rectangles and delivers every event at once, so nothing is left to
  // discard: later events still arrive.
  void discardCursorRects() {}
  void discardEvents(uint64_t /*mask*/ = ~uint64_t{0}) {}

  // Visibility and order.
  bool isVisible() const { return visible_; }
  void setIsVisible(bool visible);
  void orderFront();
  void orderBack();
  void orderOut() { setIsVisible(false); }
  void orderFrontRegardless() { orderFront(); }
  void makeKeyAndOrderFront();
  void makeKey();
  bool isKeyWindow() const;
  void center();
  // Hides; never asks the delegate; tells windowWillClose.
  void close();
  // A user's close (close button, close command); returns whether the window closed.
  bool performUserClose();
  std::function<bool()> shouldClose;
  WindowDelegate* delegate() const { return delegate_; }
  void setDelegate(WindowDelegate* d) { delegate_ = d; }

  virtual bool canBecomeKey() const { return (styleMask_ & StyleMask::titled) != 0; }
  virtual bool canBecomeMain() const { return canBecomeKey(); }

  // Geometry.
  const Rect& frame() const { return frame_; }
  void setFrame(const Rect& frame, bool display = true);
  void setFrameOrigin(Point p) { setFrame(Rect(p.x, p.y, frame_.width(), frame_.height())); }
  void setContentSize(Size s) { setFrame(Rect(frame_.minX(), frame_.minY(), s.width, s.height)); }
  std::optional<Screen> screen() const;

  // Content.
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  void setContentView(std::shared_ptr<View> view);
  const std::shared_ptr<ViewController>& contentViewController() const { return contentViewController_; }
  // Puts the controller's view (loaded when needed) in as the content view; makes no controller.
  void setContentViewController(std::shared_ptr<ViewController> vc);
  // Applies the content view tree's constraints.
  void layoutIfNeeded();

  // First responder: the window itself unless a view accepted.
  Responder* firstResponder() const { return firstResponder_ ? firstResponder_ : const_cast<Window*>(this); }
  bool makeFirstResponder(Responder* r);

  WindowController* windowController() const { return windowController_; }
  Responder* nextResponder() const override;

  // Sheets.
  Window* sheetParent() const { return sheetParent_; }
  Window* attachedSheet() const { return attachedSheet_; }
  void beginSheet(Window& sheet);
  void endSheet(Window& sheet);

  // The menu shown in this window (role "menu"), else nullptr.
  Menu* menu() const { return menu_; }

 private:
  friend class Application;
  friend struct ApplicationAccess;
  friend class WindowController;
  friend class ViewController;
  friend class Menu;
  friend class View;
  friend struct ViewTree;
  void setVisibleInternal(bool visible, bool front);
  void endSheetWithWindow();
  void detachFromApplication();  // quietly: no hooks, no backend calls
  std::string role_;
  std::string title_;
  int levelKey_ = WindowLevelKey::normal;
  uint64_t styleMask_;
  Rect frame_;
  bool visible_ = false;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<ViewController> contentViewController_;
  Responder* firstResponder_ = nullptr;
  WindowDelegate* delegate_ = nullptr;
  WindowController* windowController_ = nullptr;
  Window* sheetParent_ = nullptr;
  Window* attachedSheet_ = nullptr;
  Menu* menu_ = nullptr;
  uint64_t appGeneration_ = 0;  // the application instance it registered with (0: none)
};

// A panel: a window with the role "panel".
class Panel : public Window {
 public:
  explicit Panel(Rect contentRect = Rect(0, 0, 480, 270), uint64_t styleMask = StyleMask::standard,
                 const std::optional<Screen>& screen = std::nullopt)
      : Window(contentRect, styleMask, screen) {
    setRole("panel");
  }
  bool becomesKeyOnlyIfNeeded = false;
  bool isFloatingPanel = false;
};

// Where the desktop stacks a window: alerts, panels and sheets above every other window (what
// waits for an answer must be seen), then by level; the greater rank is in front, and within one
// rank the model's order (Application::windows()) decides.
std::pair<bool, int> stackingRank(const Window& window);
// A cover: a borderless window whose frame covers the whole of its screen.
bool coversItsScreen(const Window& window);

}  // namespace ui
