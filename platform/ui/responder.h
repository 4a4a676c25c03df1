#pragma once
// The responder chain's links and the common base of views, windows and controllers.
//
// Actions travel by name ("copy:", "togglePopover:"): a responder handles one when it has a
// handler for the name (setActionHandler) or its tryToPerform override says so. Event methods
// forward to the next responder unless overridden. Every responder may be owned by a
// std::shared_ptr (the storyboard makes controllers that way); className() is the dynamic class
// name without namespaces.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace ui {

class Event;

// The dynamic class name, demangled, without namespaces or template arguments' namespaces at the
// front ("app::shell::MenuVc" -> "MenuVc").
std::string className(const std::type_info& type);

class Responder : public std::enable_shared_from_this<Responder> {
 public:
  using ActionHandler = std::function<void(void* sender)>;

  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder() = default;

  // The next link: superview (or the view's controller), window, window controller.
  virtual Responder* nextResponder() const { return nullptr; }
  virtual bool acceptsFirstResponder() const { return false; }

  // Performs the named action when this responder handles it; true when handled.
  virtual bool tryToPerform(const std::string& action, void* sender);
  // Registers (or with an empty handler removes) a handler for an action name.
  void setActionHandler(const std::string& action, ActionHandler handler);
  bool respondsToAction(const std::string& action) const;

  // Events: the defaults pass them to the next responder.
  virtual void mouseDown(const Event& e);
  virtual void mouseUp(const Event& e);
  virtual void rightMouseDown(const Event& e);
  virtual void rightMouseUp(const Event& e);
  virtual void mouseEntered(const Event& e);
  virtual void mouseExited(const Event& e);
  virtual void keyDown(const Event& e);
  virtual void keyUp(const Event& e);

  std::string className() const { return ui::className(typeid(*this)); }

 private:
  std::map<std::string, ActionHandler> actions_;
};

}  // namespace ui
