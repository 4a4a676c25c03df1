#pragma once
// The application object: one per program instance, made by Application::launch().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Event;
class StatusItem;
class Window;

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
  static Application& shared();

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

  // The event being handled now (nullptr outside event handling).
  const Event* currentEvent() const { return currentEvent_; }

  // Application-local monitors: each sees every event of `mask` the application receives and
  // returns the event to pass on (or nullptr to swallow it). The token removes the monitor.
  using Monitor = std::function<const Event*(const Event&)>;
  std::shared_ptr<void> addLocalMonitorForEvents(uint64_t mask, Monitor monitor);

  // Delivers an event from the host: monitors first, then the key window (or the view hit).
  void sendEvent(const Event& e);

  // Sends an action up the responder chain from the first responder; true when handled.
  bool sendAction(const std::string& action, void* sender);

  StatusItem& statusItem();

 private:
  Application() = default;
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
