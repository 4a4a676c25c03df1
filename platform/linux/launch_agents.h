#pragma once
// Launch agents as systemd user units. load() turns the agent named "<name>.plist" into
// "<XDG config>/systemd/user/<name>.service", which starts this program's executable, reloads the
// user manager, then enables and starts the unit (persistent) or only starts it. No property list
// is read or needed: the unit is the agent (readsPropertyList() is false). unload() disables and
// stops it (persistent) or only stops it; the unit file stays until an uninstall removes it.
//
// The unit restarts the program only when it fails (a crash, a kill other than systemd's own
// stop): a clean exit is the user's Quit, which the program follows by unloading, and a restart
// after it would undo the Quit. Another instance already holding the single-instance lock ends
// with kAlreadyRunningExitStatus, which the unit counts as success without a restart — so
// loading while the program runs starts nothing new. KillMode=process lets a relaunched
// instance outlive the one systemd started.
//
// Every systemctl call is an argument vector (no shell) through os::Processes; stop and start are
// queued (--no-block), so the program never waits on its own stop. No systemd user manager to talk
// to (its private socket in $XDG_RUNTIME_DIR takes no connection): one sentence on the standard
// error the first time, no systemctl run, no unit written — the autostart entry alone then starts
// the program at log-in. No systemctl, or a call that fails: a note, and nothing fails.
#include <atomic>
#include <optional>
#include <string>

#include "platform/os/host.h"

namespace linuxhost {

// The exit status of an instance that found another one running.
inline constexpr int kAlreadyRunningExitStatus = 3;

// "<name>.service" for ".../<name>.plist" (any other file name counts whole); characters a unit
// name cannot hold become '_', and an empty name becomes "quorvel".
std::string unitNameForAgent(const std::string& plistPath);
// The executable as ExecStart='s command: quoted, '%' doubled ('$' is not expanded there).
// nullopt for a path systemd refuses as a command: not absolute, not UTF-8, or holding a quote,
// a backslash or a control character.
std::optional<std::string> systemdExecutable(const std::string& path);
// nullopt when the executable cannot be a command.
std::optional<std::string> unitFileContent(const std::string& unitName, const std::string& executable);

class SystemdLaunchAgents : public os::LaunchAgents {
 public:
  // `executable` empty: this process's own. `systemctl` empty: "systemctl" on $PATH at each call.
  explicit SystemdLaunchAgents(os::Processes& processes, std::string executable = {},
                               std::string systemctl = {});
  bool readsPropertyList() const override { return false; }
  void load(const std::string& plistPath, bool persistent) override;
  void unload(const std::string& plistPath, bool persistent) override;
  // Disabled and stopped as unload -w, then the unit file removed and the manager reloaded: a
  // removed package leaves no unit behind.
  void uninstall(const std::string& plistPath) override;

  // "<XDG config>/systemd/user", read afresh.
  static std::string unitFolder();
  // Whether a systemd user manager answers on "$XDG_RUNTIME_DIR/systemd/private", the socket
  // `systemctl --user` talks to first; never without $XDG_RUNTIME_DIR. Read afresh.
  static bool userManagerAnswers();

 private:
  // userManagerAnswers(), saying so once when it does not.
  bool userManagerThere();
  // False (after a note) when systemctl could not run or failed.
  bool systemctl(const std::vector<std::string>& arguments);

  os::Processes& processes_;
  std::string executable_;
  std::string systemctl_;
  std::atomic<bool> absenceNoted_{false};
};

}  // namespace linuxhost
