/*
 * Installs handlers for fatal signals that write a small text report and then let the signal end
 * the process. installCrashReporter() prepares everything the handler reads, in fixed global
 * buffers, because the handler must not allocate memory. On a crash onCrash() builds its text on
 * the alternate stack, writes it with plain system calls and leaves the ending to the default
 * action. Uninstalling restores the saved handlers and the saved signal stack.
 */
#include "platform/linux/crash_reporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/os/files.h"

namespace linuxhost {

namespace {

// The position of a signal here is also its position in g_previous, where its former handler is
// kept.
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

char g_prefix[4096];  // "<folder>/crash-"
char g_header[256];   // "Quorvel <version> crash report\n"
char g_folder[4096];
std::atomic<bool> g_installed{false};
std::atomic<bool> g_crashing{false};
struct sigaction g_previous[std::size(kSignals)];
// The handler's three Text buffers take over 12 KB together, so this has to stay well above that.
alignas(16) char g_altStack[64 * 1024];
stack_t g_previousStack;

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    default:
      return "?";
  }
}

// Async-signal-safe text building into a fixed buffer.
struct Text {
  // Room for the longest prefix, plus the process number and ".txt".
  char buf[4096 + 64];
  size_t len = 0;
  // Text that does not fit is cut off; one byte is kept back so that the buffer stays terminated.
  void add(const char* s) {
    while (*s && len + 1 < sizeof buf) buf[len++] = *s++;
    buf[len] = '\0';
  }
  void number(unsigned long long v, int base = 10) {
    char digits[32];
    int n = 0;
    // The digits come out last first and are copied back in reverse: 1203 is stored as "3021".
    // Testing at the end makes 0 give one digit.
    do {
      digits[n++] = "0123456789abcdef"[v % static_cast<unsigned>(base)];
      v /= static_cast<unsigned>(base);
    } while (v && n < 32);
    while (n && len + 1 < sizeof buf) buf[len++] = digits[--n];
    buf[len] = '\0';
  }
};

void put(int fd, const Text& t) {
  // write() may take only part of the text, so the rest is offered again; an error ends the
  // attempt.
  size_t done = 0;
  while (done < t.len) {
    ssize_t n = write(fd, t.buf + done, t.len - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void onCrash(int signal, siginfo_t* info, void*) {
  // SA_RESETHAND has put back the default action: returning re-raises (or re-runs the faulting
  // instruction) and ends the process.
  // A signal that was sent rather than a fault is not raised again by returning.
  const bool sent = info && info->si_code <= 0;
  // SA_RESETHAND resets just the signal that was delivered, so another of the listed signals, or
  // another thread, can still enter here while a report is being written.
  if (g_crashing.exchange(true)) {
    if (sent) raise(signal);
    return;
  }
  Text path;
  path.add(g_prefix);
  path.number(static_cast<unsigned long long>(getpid()));
  path.add(".txt");
  // O_NOFOLLOW refuses a symbolic link in the report's place, and O_TRUNC replaces a report left
  // by an earlier process with the same number.
  int fd = open(path.buf, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    Text t;
    t.add(g_header);
    t.add("signal: ");
    t.number(static_cast<unsigned>(signal));
    t.add(" (");
    t.add(signalName(signal));
    t.add(")\npid: ");
    t.number(static_cast<unsigned long long>(getpid()));
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    t.add("\ntime: ");
    t.number(static_cast<unsigned long long>(now.tv_sec));
    // SIGABRT carries no faulting address, so its report has no such line.
    if (info && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL)) {
      t.add("\naddress: 0x");
      t.number(reinterpret_cast<uintptr_t>(info->si_addr), 16);
    }
    t.add("\nbacktrace:\n");
    // Written before the stack is walked, so these lines survive if the unwinding itself crashes.
    put(fd, t);
    void* frames[64];
    int count = backtrace(frames, static_cast<int>(std::size(frames)));
    // Writes straight to the descriptor, where backtrace_symbols() would call malloc().
    backtrace_symbols_fd(frames, count, fd);
    close(fd);
  }
  Text note;
  note.add("quorvel: crashed with ");
  note.add(signalName(signal));
  note.add(fd >= 0 ? "; report: " : "; no report could be written to ");
  note.add(path.buf);
  note.add("\n");
  put(STDERR_FILENO, note);
  // The signal is blocked while its handler runs, so this one stays pending and meets the default
  // action once the handler returns.
  if (sent) raise(signal);
}

bool copyText(char* to, size_t size, const std::string& from) {
  if (from.size() + 1 > size) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

std::string crashReportPath(const std::string& folder, long pid) {
  return folder + "/crash-" + std::to_string(pid) + ".txt";
}

bool installCrashReporter(const std::string& folder, const std::string& programVersion) {
  if (folder.empty() || !os::FileSystem().createDirectory(folder)) return false;
  std::string header =
      "Quorvel " + (programVersion.empty() ? std::string() : programVersion + " ") + "crash report\n";
  // The 64 spare bytes cover "/crash-", the process number and ".txt". Both lengths are checked
  // before any copy, so a refusal leaves the earlier texts in place.
  if (folder.size() + 64 > sizeof g_prefix || header.size() + 1 > sizeof g_header) return false;
  copyText(g_prefix, sizeof g_prefix, folder + "/crash-");
  copyText(g_header, sizeof g_header, header);
  copyText(g_folder, sizeof g_folder, folder);
  // Installing the handlers a second time would save onCrash itself as the previous handler, and
  // uninstalling could no longer restore the real ones.
  if (g_installed.load()) return true;

  // Loads the unwinder now rather than inside the handler.
  void* frames[4];
  backtrace(frames, 4);

  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  // Comes before the handlers because SA_ONSTACK uses this stack only once it is registered.
  sigaltstack(&stack, &g_previousStack);

  struct sigaction action {};
  action.sa_sigaction = onCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_crashing.store(false);
  g_installed.store(true);
  return true;
}

void uninstallCrashReporter() {
  // The exchange lets one caller restore the handlers; without an installation nothing is touched.
  if (!g_installed.exchange(false)) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  sigaltstack(&g_previousStack, nullptr);
  g_folder[0] = '\0';
}

std::string crashReportFolder() { return g_installed.load() ? std::string(g_folder) : std::string(); }

void LinuxCrashReporter::start(const std::string& /*endpoint*/, bool debug) {
  if (!debug) return;
  std::string folder = crashReportFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "crash reporter: not installed; crashes leave no report\n");
  } else {
    std::fprintf(stderr, "crash reporter: reports are kept in %s and never sent\n", folder.c_str());
  }
}

}  // namespace linuxhost
