/*
 * Turns termination signals into calls on the main queue. The handler writes one byte to a pipe; a
 * reader thread waits at the other end and posts the request for each byte it gets. The handler
 * can reach the pipe only through a process-wide descriptor, so install() stores that before the
 * handlers go in, and uninstall() puts the old handlers back before taking it away.
 */
#include "platform/linux/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/backend.h"

namespace linuxhost {

namespace {

std::atomic<int> g_writeFd{-1};

void onSignal(int signal) {
  // write() may change errno, and the interrupted code may be about to read its own.
  int saved = errno;
  int fd = g_writeFd.load();
  if (fd >= 0) {
    unsigned char byte = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe drops the signal rather than stopping the handler.
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TerminationSignals::~TerminationSignals() { uninstall(); }

bool TerminationSignals::install(Request request) {
  if (installed_ || g_writeFd.load() >= 0 || !request) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // Only the write end is non-blocking: the reader relies on a read that waits.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  try {
    reader_ = std::thread([fd = fds[0], request = std::move(request)] {
      for (;;) {
        unsigned char byte = 0;
        ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        int signal = byte;
        if (!os::Host::isInstalled()) continue;
        os::DispatchQueue::main().async([request, signal] { request(signal); });
      }
    });
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  readFd_ = fds[0];
  g_writeFd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
  installed_ = true;
  return true;
}

void TerminationSignals::uninstall() {
  if (!installed_) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  // Closing the write end is the reader's end of file.
  close(g_writeFd.exchange(-1));
  // The reader must be done with the read end before it is closed below.
  if (reader_.joinable()) reader_.join();
  close(readFd_);
  readFd_ = -1;
  installed_ = false;
}

void TerminationSignals::endApplication(int /*signal*/) {
  if (!ui::Application::isRunning()) return;
  ui::Application& app = ui::Application::shared();
  // The generation last ended: a repeated signal finds it equal and returns, while an instance
  // with another generation can still be ended.
  static uint64_t ended = 0;  // main queue only
  if (app.generation() == ended) return;
  ended = app.generation();
  app.endWithoutAsking();
}

}  // namespace linuxhost
