#pragma once
// The crash reporter on Linux keeps reports on this machine: a crash (SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE, SIGILL) writes "<folder>/crash-<pid>.txt" — the program's version, the signal, the
// process, the time and a backtrace — then ends the process with the signal's default action.
// Nothing is ever sent.
//
// The handler does async-signal-safe work only: the path's text is prepared at installation and
// backtrace() is called once then, so that its library is already loaded. It runs on its own
// stack, so a stack overflow of the thread that installed it is reported too (another thread's
// overflow ends the process without a report). A second crash while the report is written ends
// the process at once.
#include <string>

#include "platform/os/host.h"

namespace linuxhost {

// Makes the folder; false when the folder cannot be made or its path is too long. Installing
// again replaces the folder and version.
bool installCrashReporter(const std::string& folder, const std::string& programVersion = "");
// Puts back the handlers that were there before.
void uninstallCrashReporter();
// The installed folder, "" when none.
std::string crashReportFolder();
std::string crashReportPath(const std::string& folder, long pid);

class LinuxCrashReporter : public os::CrashReporter {
 public:
  // The endpoint is not used: reports stay in the folder. `debug` says where they go.
  void start(const std::string& endpoint, bool debug) override;
};

}  // namespace linuxhost
