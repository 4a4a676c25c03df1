// Termination signals end the application on the main queue, and crashes leave a report.
#include "platform/linux/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/linux/crash_reporter.h"
#include "platform/linux/linux_host.h"
#include "platform/ui/application.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

// Runs the main loop until something stops it, or ten seconds have passed; false when nothing did.
bool runMain(LinuxHost& host) {
  std::mutex mutex;
  std::condition_variable cv;
  bool returned = false;
  bool timedOut = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before waiting, so a loop that returned before this thread took the
    // lock is still noticed, and a spurious wake-up does not cut the ten seconds short.
    if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) {
      timedOut = true;
      host.threadExecutor().stopMain();
    }
  });
  host.executor().mainRunLoop().run();
  {
    std::lock_guard<std::mutex> lock(mutex);
    returned = true;
  }
  cv.notify_one();
  watchdog.join();
  // Read without the lock, which is sound because the watchdog has been joined.
  return !timedOut;
}

class Delegate : public ui::ApplicationDelegate {
 public:
  explicit Delegate(LinuxHost& host) : host_(host) {}
  // Would keep the program running: a signal must not come this way.
  bool applicationShouldTerminate() override {
    ++asked;
    return false;
  }
  void applicationWillTerminate() override {
    ++willTerminate;
    // Once false it stays false, so a single call off the main thread is enough to fail the test.
    onMain = onMain && host_.executor().isMainThread();
    host_.defaults().set("endedBySignal", os::Value::boolean(true));
  }
  int asked = 0;
  int willTerminate = 0;
  bool onMain = true;

 private:
  LinuxHost& host_;
};

void* handlerOf(int signal) {
  // A null new action makes sigaction only report the current one.
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return reinterpret_cast<void*>(now.sa_handler);
}

TEST(TerminationSignals, EachSignalEndsTheApplicationWithoutAskingIt) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    testing::TempEnv env;
    LinuxHost host("");
    os::Host::install(&host);
    auto delegate = std::make_shared<Delegate>(host);
    ui::Application::launch({[] {}, [delegate] { return delegate; }});
    // Taken before the install, to show after the inner block that its end put the earlier handler
    // back.
    void* before = handlerOf(signal);
    {
      TerminationSignals signals;
      ASSERT_TRUE(signals.install());
      TerminationSignals second;
      EXPECT_FALSE(second.install());  // one set per process

      // Twice: the second arrives while the instance ends and does nothing more.
      ASSERT_EQ(kill(getpid(), signal), 0);
      ASSERT_EQ(kill(getpid(), signal), 0);
      // Both signals were sent before the loop started, so a request to end must not be lost when
      // it comes early.
      EXPECT_TRUE(runMain(host)) << "the main loop went on";
    }
    EXPECT_EQ(delegate->asked, 0);
    EXPECT_EQ(delegate->willTerminate, 1);
    EXPECT_TRUE(delegate->onMain);
    EXPECT_EQ(handlerOf(signal), before);
    ui::Application::end();
    // The clean-up's last change is on disk.
    os::PlistFileDefaultsStore store(host.defaultsPath());
    EXPECT_EQ(store.load().count("endedBySignal"), 1u);
  }
}

TEST(CrashReporter, ACrashWritesAReportThenEndsWithTheSignal) {
  testing::TempEnv env;
  const std::string folder = env.path("data/app.quorvel.Quorvel/CrashReports");
  for (int signal : {SIGSEGV, SIGABRT, SIGFPE}) {
    SCOPED_TRACE(signal);
    void* before = handlerOf(signal);
    // Installed before the fork, so the child does nothing but crash.
    ASSERT_TRUE(installCrashReporter(folder, "0.1.0"));
    EXPECT_EQ(crashReportFolder(), folder);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The crash is intended, so it should leave no core file, and its messages are kept out of
      // the test's output.
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDERR_FILENO);
      raise(signal);
      // Reached only if the signal did not end the child. The parent then sees a normal exit and
      // fails at WIFSIGNALED, and _exit keeps the child from running the parent's exit handlers.
      _exit(99);
    }
    // The child has its own copy of the handlers since the fork, so removing them here does not
    // disturb it even if it has yet to crash.
    uninstallCrashReporter();
    EXPECT_EQ(handlerOf(signal), before);
    EXPECT_EQ(crashReportFolder(), "");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Writing the report must not hide the cause: the parent still sees the original signal.
    EXPECT_EQ(WTERMSIG(status), signal);

    // Read after waitpid, when the child can no longer be writing it.
    const std::string report = testing::readFile(crashReportPath(folder, child));
    const std::string head = "Quorvel 0.1.0 crash report\nsignal: " + std::to_string(signal) + " (" +
                             (signal == SIGSEGV   ? "SIGSEGV"
                              : signal == SIGABRT ? "SIGABRT"
                                                  : "SIGFPE") +
                             ")\npid: " + std::to_string(child) + "\ntime: ";
    // A search limited to position 0 is a test for the beginning. The head stops before the time's
    // value, which differs on each run.
    EXPECT_EQ(report.rfind(head, 0), 0u) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nbacktrace:\n.+\n"))) << report;
  }
}

TEST(CrashReporter, AFolderThatCannotBeMadeIsRefused) {
  testing::TempEnv env;
  // A regular file, so no folder can be created beneath it.
  std::ofstream(env.path("file")) << "x";
  EXPECT_FALSE(installCrashReporter(env.path("file/CrashReports")));
  EXPECT_FALSE(installCrashReporter(""));
  // A single name of 5000 characters is beyond what Linux accepts for a file name or a path.
  EXPECT_FALSE(installCrashReporter(env.path(std::string(5000, 'a'))));
  EXPECT_EQ(crashReportFolder(), "");
}

}  // namespace
}  // namespace linuxhost
