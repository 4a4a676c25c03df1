#pragma once
// The application object: one per program instance, made by Application::launch().
//
// Promises:
//  - launch() resets the program's state, makes a fresh Application and delegate, then calls
//    will-finish and did-finish launching. A second launch in one process ends the first
//    instance first; none of its windows stays registered.
//  - keyWindow() is nullptr while another application is in front. A window that lies under a
//    cover (coversItsScreen, stacked in front of it by stackingRank and holding its centre) does
//    not become key, so no key presses what no one sees; the key window stays as it was.
//  - sendEvent: key events go to the local monitors (in the order added), then down the key
//    window's view tree as key equivalents (a button whose key equivalent matches is pressed),
//    then to its first responder. Mouse downs go to the view hit in the event's window; a mouse
//    up goes to the view that got the mouse down. currentEvent() is set meanwhile.
//  - sendKeyEvent is for a host whose own editors type: the monitors, then the key equivalents,
//    never the first responder; it says whether the host must keep the key from its editors.
//  - sendAction goes from the key window's first responder up the views, the window, its
//    controller, then the application delegate (when it is a ui::Responder).
//  - endDialogs() ends every alert and open panel that runs, modal or as a sheet: its window
//    hides, and its host answers it with no button (an alert ModalResponse::abort, a panel
//    Cancel). Every screen presented as a sheet is ended as its Cancel ends it
//    (ViewController::cancelSheet()), so nothing of the program's own takes input under a cover.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace ui {

class Event;
class Responder;
class StatusItem;
class View;
class Window;
struct TrackingArea;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationWillFinishLaunching() {}
  virtual void applicationDidFinishLaunching() {}
  // Asked synchronously by terminate(); false refuses.
  virtual bool applicationShouldTerminate() { return true; }
  virtual void applicationWillTerminate() {}
};

// What a host needs to start the program: how to bring its program-wide state back to the
// initial values, and how to make its application delegate.
struct Program {
  std::function<void()> resetState;
  std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate;
};

class Application {
 public:
  // Starts a program instance on the installed host: resets the program's state, makes a fresh
  // Application and delegate, then calls will-finish and did-finish launching, in that order.
  static void launch(const Program& program);
  // Ends the running instance without asking anything (the host stops it): windows, monitors and
  // the status item go with it.
  static void end();
  static bool isRunning();
  // Aborts with a message when no instance runs.
  static Application& shared();
  // Counts instances in this process (1 for the first); windows remember theirs.
  uint64_t generation() const { return generation_; }

  ApplicationDelegate* delegate() const { return delegate_.get(); }

  // Asks the delegate; when it agrees, will-terminate runs and the host ends this instance.
  // Returns whether the application terminates.
  bool terminate();
  // Brings this program to the front (the host posts did-activate).
  void activateIgnoringOtherApps();
  bool isActive() const;
  // nullptr while another application is in front.
  Window* keyWindow() const;
  void setKeyWindow(Window* w);

  // Every window of this instance, front to back.
  const std::vector<Window*>& windows() const { return windows_; }
  void registerWindow(Window* w);
  void unregisterWindow(Window* w);
  void orderFront(Window* w);
  void orderBack(Window* w);
  // The visible windows, front to back.
  std::vector<Window*> visibleWindows() const;
  // Ends the running alerts and panels (see above), so nothing waits for an answer.
  void endDialogs();

  // The event being handled now (nullptr outside event handling).
  const Event* currentEvent() const { return currentEvent_; }

  // Application-local monitors: each sees every event of `mask` the application receives and
  // returns the event to pass on (or nullptr to swallow it). The token removes the monitor.
  using Monitor = std::function<const Event*(const Event&)>;
  std::shared_ptr<void> addLocalMonitorForEvents(uint64_t mask, Monitor monitor);
  // Removes the monitor of the token (resetting the token does not).
  void removeMonitor(const std::shared_ptr<void>& token);

  // Delivers an event from the host: monitors first, then the key window (or the view hit).
  void sendEvent(const Event& e);
  // A key event (keyDown, keyUp, flagsChanged) from a host whose widgets type for themselves: the
  // local monitors, then for a key down the key equivalents of the event's window (the key window
  // when it names none). The first responder never gets it, so nothing is typed twice. True when
  // a monitor swallowed it or a key equivalent took it: then the host's widgets must not see it.
  bool sendKeyEvent(const Event& e);
  // Runs `handle` with `e` as the current event (for events aimed at no window's view tree).
  void dispatch(const Event& e, const std::function<void(const Event&)>& handle);
  // The host moves the pointer to `location` in `window` (nullptr: outside every window): the
  // owners of tracking areas it leaves get mouseExited, those it enters mouseEntered.
  void movePointer(Window* window, Point location);

  // Sends an action up the responder chain from the first responder; true when handled.
  bool sendAction(const std::string& action, void* sender);

  // Made on first use.
  StatusItem& statusItem();
  bool hasStatusItem() const { return statusItem_ != nullptr; }
  void removeStatusItem();

  ~Application();

 private:
  Application() = default;
  friend class Window;
  // The frontmost visible window that can be key, other than `except`.
  Window* nextKeyCandidate(const Window* except) const;
  bool liesUnderCover(const Window& w) const;
  // The window a key event goes to: its own, else the key window; nullptr when not visible.
  Window* keyEventWindow(const Event& e) const;
  void retainShown(Window* w);
  void releaseHidden(Window* w);
  void detachAll();
  uint64_t generation_ = 0;
  std::weak_ptr<View> mouseDownView_;
  std::vector<std::weak_ptr<TrackingArea>> pointerInside_;
  // Visible windows stay alive while shown, as the platform keeps them on screen.
  std::vector<std::shared_ptr<Window>> shown_;
  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<Window*> windows_;
  Window* keyWindow_ = nullptr;
  const Event* currentEvent_ = nullptr;
  struct MonitorEntry {
    uint64_t mask;
    std::shared_ptr<Monitor> fn;
  };
  std::vector<MonitorEntry> monitors_;
  std::unique_ptr<StatusItem> statusItem_;
  friend struct ApplicationAccess;
};

}  // namespace ui
