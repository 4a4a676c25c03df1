/*
 * Supplies readable class names, a table of named actions for each responder, and default event
 * methods that hand an event along the chain until an override takes it or the chain ends.
 */
#include "platform/ui/responder.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/ui/event.h"

namespace ui {

std::string className(const std::type_info& type) {
  int status = 0;
  char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string full = (status == 0 && raw) ? raw : type.name();
  // The demangled name is allocated with malloc; on failure raw is null, which free() accepts.
  std::free(raw);
  // Cut at the last "::" outside template arguments and parentheses.
  int depth = 0;
  // Gives "Box<b::Item>" for "a::Box<b::Item>": the inner "::" is at depth 1 and does not count.
  size_t cut = std::string::npos;
  for (size_t i = 0; i + 1 < full.size(); ++i) {
    char c = full[i];
    if (c == '<' || c == '(')
      ++depth;
    else if (c == '>' || c == ')')
      --depth;
    else if (depth == 0 && c == ':' && full[i + 1] == ':')
      cut = i + 2;
  }
  return cut == std::string::npos ? full : full.substr(cut);
}

// Looks only at this responder's own handlers and does not go on to the next one.
bool Responder::tryToPerform(const std::string& action, void* sender) {
  auto it = actions_.find(action);
  if (it == actions_.end() || !it->second) return false;
  ActionHandler h = it->second;  // the handler may replace itself
  h(sender);
  return true;
}

// Empty handlers are never stored, so respondsToAction() can rely on the name being present.
void Responder::setActionHandler(const std::string& action, ActionHandler handler) {
  if (handler)
    actions_[action] = std::move(handler);
  else
    actions_.erase(action);
}

bool Responder::respondsToAction(const std::string& action) const { return actions_.count(action) != 0; }

#define QV_FORWARD(name)                            \
  void Responder::name(const Event& e) {            \
    if (Responder* n = nextResponder()) n->name(e); \
  }
QV_FORWARD(mouseDown)
QV_FORWARD(mouseUp)
QV_FORWARD(rightMouseDown)
QV_FORWARD(rightMouseUp)
QV_FORWARD(mouseEntered)
QV_FORWARD(mouseExited)
QV_FORWARD(keyDown)
QV_FORWARD(keyUp)
#undef QV_FORWARD

}  // namespace ui
