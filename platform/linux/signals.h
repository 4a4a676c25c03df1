#pragma once
// SIGTERM, SIGINT and SIGHUP as termination requests. The handler only writes the signal's number
// to a pipe (async-signal-safe); a reader thread posts the request to the main queue, where it
// asks the application to terminate like any other request: the delegate may refuse, and then
// the program keeps running. SIGKILL cannot be caught and always ends it.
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
  bool install(Request request = askApplicationToTerminate);
  // Puts back the handlers that were there before and ends the reader thread.
  void uninstall();
  bool isInstalled() const { return installed_; }

  // ui::Application::shared().terminate() when an application runs; a note on the standard error
  // when it refuses.
  static void askApplicationToTerminate(int signal);

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  bool installed_ = false;
  int readFd_ = -1;
  struct sigaction previous_[3]{};
  std::thread reader_;
};

}  // namespace linuxhost
