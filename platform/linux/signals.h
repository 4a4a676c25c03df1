#pragma once
// SIGTERM, SIGINT and SIGHUP end the program cleanly and at once. The handler only writes the
// signal's number to a pipe (async-signal-safe); a reader thread posts it to the main queue, where
// the application ends without being asked: a log-out or a service stop cannot be refused on
// Linux, and a refusal would only delay it until systemd or the user kills the program. The
// program's own Quit keeps its guarded road through ui::Application::terminate().
#include <csignal>
#include <functional>
#include <thread>

namespace linuxhost {

class TerminationSignals {
 public:
  // Runs on the main queue, once for each signal received.
  using Request = std::function<void(int signal)>;

  TerminationSignals() = default;
  // Uninstalls.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Only one set is installed at a time in a process; false when one is, or the pipe or thread
  // cannot be made. Needs an installed host when a signal arrives (else it is dropped).
  bool install(Request request = endApplication);
  // Puts back the handlers that were there before and ends the reader thread.
  void uninstall();
  bool isInstalled() const { return installed_; }

  // When an application runs: its delegate's will-terminate clean-up, the user defaults written,
  // then the host ends the instance (the main loop stops). The delegate is not asked. A second
  // signal while the instance ends does nothing more.
  static void endApplication(int signal);

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  bool installed_ = false;
  int readFd_ = -1;
  struct sigaction previous_[3]{};
  std::thread reader_;
};

}  // namespace linuxhost
