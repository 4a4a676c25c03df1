// The program's entry on Linux: the real host, then the application on the main run loop.
#include <cstdio>

#include "app/shell/program.h"
#include "platform/linux/linux_host.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"

int main() {
  linuxhost::LinuxHost host(QUORVEL_RESOURCES_DIR);
  if (!host.acquireInstanceLock()) {
    std::fprintf(stderr, "Quorvel is already running.\n");
    return 1;
  }
  os::Host::install(&host);
  ui::Application::launch(app::quorvelProgram());
  os::RunLoop::main().run();
  ui::Application::end();
  return 0;
}
