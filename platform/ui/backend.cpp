#include "platform/ui/backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/os/host.h"
#include "platform/ui/internal.h"

namespace ui {

Backend& backend() {
  auto* b = dynamic_cast<Backend*>(&os::Host::current());
  if (!b) {
    std::fprintf(stderr, "fatal: the installed host does not implement ui::Backend\n");
    std::abort();
  }
  return *b;
}

namespace detail {

Backend* backendIfInstalled() {
  if (!os::Host::isInstalled()) return nullptr;
  return dynamic_cast<Backend*>(&os::Host::current());
}

void releaseLater(std::shared_ptr<void> object) {
  if (!object) return;
  // Dropped on the main queue, so an object is never destroyed under its own running code.
  if (os::Host::isInstalled())
    os::DispatchQueue::main().async([o = std::move(object)]() mutable { o.reset(); });
}

}  // namespace detail
}  // namespace ui
