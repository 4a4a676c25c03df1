#pragma once
// A screen's control calling one of the screen's own member functions, written once.
//
// Promises (main queue, as every control action):
//  - bindAction(control, screen, &T::method) makes the control's action call screen->method, with
//    nullptr for a method that takes a sender (void*), the control for one that takes a
//    ui::Control&, nothing for one that takes no argument.
//  - The control holds the screen weakly (the screen owns its controls): once the screen is gone
//    the action does nothing; a screen not owned by a std::shared_ptr (made on a test's stack)
//    gets controls that call nothing.
//  - weakly(screen, &T::method) is the same call as a callable of its own, for callbacks other
//    than a control's action (a text view's change, a table's double click); called with no
//    argument it tells a sender-taking method nullptr; it returns `R{}` when the screen is gone
//    and the method returns R.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/ui/control.h"
#include "platform/ui/responder.h"

namespace app {

template <class T, class Method>
auto weakly(T* screen, Method method) {
  static_assert(std::is_base_of_v<ui::Responder, T>, "a screen is a responder");
  std::weak_ptr<ui::Responder> weak = screen->weak_from_this();
  return [weak = std::move(weak), method](auto&&... args) {
    auto self = std::static_pointer_cast<T>(weak.lock());
    // A method that takes a sender, called with nothing, is told none. The sender's type depends
    // on the arguments, so a compiler checks this branch only where it is taken.
    using Sender = std::conditional_t<sizeof...(args) == 0, void*, void*>;
    if constexpr (sizeof...(args) == 0 && !std::is_invocable_v<Method, T*>) {
      if (!self) return std::invoke_result_t<Method, T*, Sender>();
      return std::invoke(method, self.get(), static_cast<Sender>(nullptr));
    } else {
      if (!self) return std::invoke_result_t<Method, T*, decltype(args)...>();
      return std::invoke(method, self.get(), std::forward<decltype(args)>(args)...);
    }
  };
}

template <class T, class Method>
void bindAction(ui::Control& control, T* screen, Method method) {
  auto call = weakly(screen, method);
  control.setAction([call = std::move(call)](ui::Control& sender) {
    if constexpr (std::is_invocable_v<Method, T*, ui::Control&>)
      call(sender);
    else
      call();
  });
}

}  // namespace app
