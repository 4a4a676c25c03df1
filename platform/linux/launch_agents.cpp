/*
 * Turns a launch agent's plist path into a systemd user unit and drives that unit with systemctl.
 * The plist itself is not read here: its file name alone gives the unit's name, so load, unload
 * and uninstall must be given the same one to reach the same unit. load writes the unit file, has
 * the manager read it and then starts it; uninstall goes the other way. These three return
 * nothing: a failed step is told on the standard error.
 */
#include "platform/linux/launch_agents.h"

#include <cstdio>
#include <cstdlib>

#include "platform/linux/folders.h"
#include "platform/linux/local_socket.h"
#include "platform/linux/processes.h"
#include "platform/linux/system_info.h"
#include "platform/os/files.h"

namespace linuxhost {

namespace {

// '@' is not let through because systemd reads it as the mark of a template's instance.
bool unitNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
         c == '.' || c == '-';
}

// Each argument brings its own leading space, so the messages can print it straight after
// "systemctl".
std::string joined(const std::vector<std::string>& arguments) {
  std::string out;
  for (const auto& a : arguments) out += " " + a;
  return out;
}

}  // namespace

// "/x/my agent.plist" gives "my_agent.service", and a bare ".plist" leaves nothing and so gives
// "quorvel.service". The size test keeps the subtraction from going below zero on short names.
std::string unitNameForAgent(const std::string& plistPath) {
  std::string name = os::lastPathComponent(plistPath);
  static const std::string kSuffix = ".plist";
  if (name.size() >= kSuffix.size() &&
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    name.resize(name.size() - kSuffix.size());
  for (char& c : name)
    if (!unitNameChar(c)) c = '_';
  if (name.empty()) name = "quorvel";
  return name + ".service";
}

// The quotes keep a path with spaces one word: /opt/50% x/q becomes "/opt/50%% x/q". A path that
// is relative, empty or not UTF-8 gives nullopt.
std::optional<std::string> systemdExecutable(const std::string& path) {
  if (path.empty() || path[0] != '/' || !os::isValidUtf8(path)) return std::nullopt;
  std::string out = "\"";
  // Unsigned, since with a signed char the bytes of non-ASCII letters would be negative, fall
  // below 0x20 and be refused.
  for (unsigned char c : path) {
    // What systemd's own check refuses in a command's name, even when escaped.
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\') return std::nullopt;
    if (c == '%') out += '%';  // a specifier otherwise
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

std::optional<std::string> unitFileContent(const std::string& unitName, const std::string& executable) {
  std::optional<std::string> command = systemdExecutable(executable);
  if (!command) return std::nullopt;
  // Used twice below: an exit with this status counts as a success and is not followed by a
  // restart, while other failures are retried after 10 seconds.
  const std::string status = std::to_string(kAlreadyRunningExitStatus);
  // KillMode=process makes a stop signal only the main process, so programs it has started live
  // on.
  return "[Unit]\n"
         "Description=Quorvel (" +
         unitName +
         ")\n"
         "\n"
         "[Service]\n"
         "Type=simple\n"
         "ExecStart=" +
         *command +
         "\n"
         "Restart=on-failure\n"
         "RestartSec=10\n"
         "SuccessExitStatus=" +
         status +
         "\n"
         "RestartPreventExitStatus=" +
         status +
         "\n"
         "KillMode=process\n"
         "TimeoutStopSec=10\n"
         "\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

// An empty executable or systemctl is not an error: each is then looked up when it is needed.
SystemdLaunchAgents::SystemdLaunchAgents(os::Processes& processes, std::string executable,
                                         std::string systemctl)
    : processes_(processes), executable_(std::move(executable)), systemctl_(std::move(systemctl)) {}

std::string SystemdLaunchAgents::unitFolder() { return configHome() + "/systemd/user"; }

// Tries the manager's own socket, which needs no systemctl process. An unset or relative runtime
// folder counts as no manager.
bool SystemdLaunchAgents::userManagerAnswers() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && runtime[0] == '/' && unixSocketAnswers(std::string(runtime) + "/systemd/private");
}

// The manager is tried anew on each call, so one that comes up later is used. exchange returns the
// old value, so the note is printed once even with several threads.
bool SystemdLaunchAgents::userManagerThere() {
  if (userManagerAnswers()) return true;
  if (!absenceNoted_.exchange(true))
    std::fprintf(stderr,
                 "There is no systemd user session here, so Quorvel starts at log-in through its "
                 "autostart entry alone.\n");
  return false;
}

// True only when the tool ran and ended with 0; load relies on this to stop after a failed reload.
bool SystemdLaunchAgents::systemctl(const std::vector<std::string>& arguments) {
  std::string tool = systemctl_.empty() ? findInPath("systemctl") : systemctl_;
  std::vector<std::string> argv{"--user"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  os::Processes::Result r = tool.empty() ? os::Processes::Result{} : processes_.run(tool, argv);
  if (!r.launched) {
    std::fprintf(stderr, "launch agent: systemctl is not available; skipped: systemctl%s\n",
                 joined(argv).c_str());
    return false;
  }
  if (r.exitStatus != 0) {
    std::fprintf(stderr, "launch agent: systemctl%s ended with status %d\n", joined(argv).c_str(),
                 r.exitStatus);
    return false;
  }
  return true;
}

void SystemdLaunchAgents::load(const std::string& plistPath, bool persistent) {
  if (!userManagerThere()) return;
  os::FileSystem files;
  const std::string exe = executable_.empty() ? executablePath() : executable_;
  if (exe.empty()) {
    std::fprintf(stderr, "launch agent: this program's executable is unknown; nothing loaded\n");
    return;
  }
  const std::string unit = unitNameForAgent(plistPath);
  std::optional<std::string> content = unitFileContent(unit, exe);
  if (!content) {
    std::fprintf(stderr, "launch agent: systemd cannot start a program at %s; nothing loaded\n", exe.c_str());
    return;
  }
  const std::string folder = unitFolder();
  std::string error;
  if (!files.createDirectory(folder, &error) ||
      !files.writeAtomically(folder + "/" + unit, *content, &error)) {
    std::fprintf(stderr, "launch agent: cannot write %s/%s: %s\n", folder.c_str(), unit.c_str(),
                 error.c_str());
    return;
  }
  // Must come before the start: the manager would otherwise go by the unit as it last read it, or
  // not know a new one.
  if (!systemctl({"daemon-reload"})) return;
  // enable also links the unit into default.target, so it starts at later log-ins; plain start
  // lasts for this session only. With --no-block systemctl queues the job and does not wait for
  // it.
  if (persistent) {
    systemctl({"enable", "--now", "--no-block", unit});
  } else {
    systemctl({"start", "--no-block", unit});
  }
}

// The unit file stays in both cases. A plain stop also leaves an enabled unit enabled, so it comes
// back at the next log-in.
void SystemdLaunchAgents::unload(const std::string& plistPath, bool persistent) {
  if (!userManagerThere()) return;
  const std::string unit = unitNameForAgent(plistPath);
  if (persistent) {
    systemctl({"disable", "--now", "--no-block", unit});
  } else {
    systemctl({"stop", "--no-block", unit});
  }
}

void SystemdLaunchAgents::uninstall(const std::string& plistPath) {
  // Disabled while its file is still there. Without a user manager this does nothing, and the file
  // is removed all the same.
  unload(plistPath, true);
  const std::string file = unitFolder() + "/" + unitNameForAgent(plistPath);
  os::FileSystem files;
  if (!files.fileExists(file)) return;
  std::string error;
  if (!files.removeItem(file, &error)) {
    std::fprintf(stderr, "launch agent: cannot remove %s: %s\n", file.c_str(), error.c_str());
    return;
  }
  // Makes the manager drop the unit whose file has just gone.
  if (userManagerThere()) systemctl({"daemon-reload"});
}

}  // namespace linuxhost
