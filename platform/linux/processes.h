#pragma once
// Child processes through posix_spawn: never a shell, argv[0] is the program's path, and every
// descriptor above standard error is closed in the child. run() feeds the child /dev/null, reads
// its standard output to the end, lets standard error through and reaps it; a child killed by a
// signal reports 128 + the signal. spawnDetached() starts the child in its own session with all
// three standard streams on /dev/null (standard output and error kept when asked) and reaps it from a
// detached thread, so no zombie is left.
// A program that cannot be started gives launched = false / false.
#include <string>
#include <vector>

#include "platform/os/host.h"

namespace linuxhost {

// The first executable regular file named `name` in the folders of $PATH (absolute entries
// only; "/usr/local/bin:/usr/bin:/bin" when it is unset); "" when there is none.
std::string findInPath(const std::string& name);

class PosixProcesses : public os::Processes {
 public:
  Result run(const std::string& path, const std::vector<std::string>& arguments) override;
  bool spawnDetached(const std::string& path, const std::vector<std::string>& arguments) override;
  // As above, with "NAME=value" entries added to (or replacing those in) this process's environment;
  // with `keepOutput` the child writes to this process's standard output and error (a relaunch
  // goes on where the first instance wrote: a terminal, the journal).
  bool spawnDetached(const std::string& path, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, bool keepOutput = false);
  // kill(pid, 0): EPERM still means someone else's live process.
  bool isRunning(int pid) override;
};

}  // namespace linuxhost
