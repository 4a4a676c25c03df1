/*
 * Starts real programs and shells through PosixProcesses and checks what reaches them and what
 * comes back: arguments, environment, descriptors, session, output and exit status. run() waits
 * and returns a result, while spawnDetached() tells only whether the start worked, so its tests
 * have the child write a file and poll for it. Those scripts rename the finished file into place
 * or create a marker last, so a file that exists means complete output. The pid of a reaped child
 * then stands for a gone process, both for isRunning() and for the sweep of leftover temporary
 * files that takes this check as a callback.
 */
#include "platform/linux/processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

class ProcessesTest : public ::testing::Test {
 protected:
  testing::TempEnv env;
  PosixProcesses processes;
};

TEST_F(ProcessesTest, ArgumentsReachTheChildVerbatim) {
  const std::string marker = env.path("touched");
  // If a shell read this text, the substitutions or the redirection would create the marker file,
  // or the quotes would be lost from the output.
  const std::string hostile = "a'b\"c $(touch " + marker + ") `touch " + marker + "` ;|& > " + marker;
  auto r = processes.run("/bin/printf", {"%s", hostile});
  ASSERT_TRUE(r.launched);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, hostile);
  EXPECT_FALSE(fs::exists(marker));

  // Empty and blank arguments stay separate elements.
  r = processes.run("/bin/printf", {"[%s]", "", "a b", " "});
  // printf repeats its format for each argument, so a dropped empty one would give only "[a b][
  // ]".
  EXPECT_EQ(r.output, "[][a b][ ]");
}

TEST_F(ProcessesTest, ExitStatusAndLaunchFailures) {
  struct Case {
    std::string path;
    std::vector<std::string> args;
    bool launched;
    int exitStatus;
  };
  // The stream creates the file without execute permission, so the start itself must fail,
  // whatever the text says.
  const std::string plainFile = env.path("not-a-program");
  std::ofstream(plainFile) << "echo hi\n";
  // A program that cannot start is told by launched being false and a status of -1, not by a
  // status such as a shell's 127. A death by signal counts as launched and gives 128 plus the
  // signal: 137 for signal 9.
  const Case cases[] = {
      {"/bin/true", {}, true, 0},
      {"/bin/false", {}, true, 1},
      {"/bin/sh", {"-c", "exit 7"}, true, 7},
      {"/bin/sh", {"-c", "kill -9 $$"}, true, 128 + 9},
      {"/no/such/program", {}, false, -1},
      {plainFile, {}, false, -1},   // not executable
      {env.root(), {}, false, -1},  // a folder
      {"", {}, false, -1},
  };
  for (const auto& c : cases) {
    auto r = processes.run(c.path, c.args);
    EXPECT_EQ(r.launched, c.launched) << c.path;
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.path;
  }
}

TEST_F(ProcessesTest, OutputIsDrainedAndStdinIsEmpty) {
  // More than a pipe holds: the child would block forever if the parent waited before reading.
  auto big = processes.run("/bin/sh", {"-c", "head -c 300000 /dev/zero"});
  EXPECT_EQ(big.exitStatus, 0);
  // A Linux pipe holds 65536 bytes by default. The bytes here are all zero, so the size also shows
  // that the output is not cut at the first null.
  EXPECT_EQ(big.output.size(), 300000u);

  // Without arguments cat copies its input until the end, so it finishes only because its input is
  // empty; on an inherited terminal it would wait.
  auto cat = processes.run("/bin/cat", {});
  EXPECT_EQ(cat.exitStatus, 0);
  EXPECT_EQ(cat.output, "");
}

TEST_F(ProcessesTest, ChildInheritsNoOtherDescriptor) {
  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // dup2 leaves close-on-exec off on the new descriptor, so a plain exec would pass 57 on; the
  // child looks for it among its own descriptors.
  ASSERT_EQ(dup2(fd, 57), 57);
  ::close(fd);
  auto r = processes.run("/bin/sh", {"-c", "[ -e /proc/self/fd/57 ] && echo open || echo closed"});
  ::close(57);
  EXPECT_EQ(r.output, "closed\n");
}

TEST_F(ProcessesTest, DetachedChildRunsInItsOwnSessionAndIsReaped) {
  const std::string out = env.path("detached");
  // The child records its pid and session id; the path reaches it as $0.
  const std::string script = "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"";
  // Field 6 of a process's stat file is its session id, so the child writes its pid and then its
  // session, for example "4321 4321".
  ASSERT_TRUE(processes.spawnDetached("/bin/sh", {"-c", script, out}));
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(out); }));
  std::istringstream fields(testing::readFile(out));
  int pid = 0, session = 0;
  fields >> pid >> session;
  ASSERT_GT(pid, 0);
  // The two are equal only for a session's leader, so the child got a new session and did not stay
  // in this one.
  EXPECT_EQ(session, pid);
  EXPECT_NE(session, getsid(0));
  // Reaped: no zombie entry stays behind.
  EXPECT_TRUE(testing::eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));

  // A failed start is reported to the caller even though nobody waits for the child.
  EXPECT_FALSE(processes.spawnDetached("/no/such/program", {}));
}

// One variable is only inherited, one is both inherited and changed, and one is only in the
// changes: the child must see all three, with the changed value once.
TEST_F(ProcessesTest, DetachedChildGetsTheEnvironmentWithTheChanges) {
  env.set("QUORVEL_TEST_KEPT", "kept");
  env.set("QUORVEL_TEST_REPLACED", "old");
  const std::string out = env.path("environment");
  // Sorting makes the expected text independent of the order of the environment.
  const std::string script = "env | grep '^QUORVEL_TEST_' | sort > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"";
  ASSERT_TRUE(processes.spawnDetached("/bin/sh", {"-c", script, out},
                                      {"QUORVEL_TEST_REPLACED=new", "QUORVEL_TEST_ADDED=a b"}));
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(out); }));
  EXPECT_EQ(testing::readFile(out),
            "QUORVEL_TEST_ADDED=a b\nQUORVEL_TEST_KEPT=kept\nQUORVEL_TEST_REPLACED=new\n");
}

// A relaunch's child writes where this process writes (a terminal, the journal); any other
// detached child writes nowhere.
TEST_F(ProcessesTest, ADetachedChildKeepsThisProcesssOutputOnlyWhenAsked) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    const std::string file = env.path(keep ? "kept" : "dropped");
    const std::string done = file + ".done";
    // Text still in the buffers would otherwise be flushed into the test's file once the
    // descriptors point there.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Both copies share one file offset, so "err" lands after "out" and not over it. They also
    // lack the close-on-exec flag of fd, so a child can inherit them.
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    const bool started =
        processes.spawnDetached("/bin/sh", {"-c", "echo out; echo err >&2; : > \"$0\"", done}, {}, keep);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    ::close(fd);
    // Checked only after the descriptors are restored: a failed assertion returns at once, and in
    // between it would leave the test program's output going into the file.
    ASSERT_TRUE(started);
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(done); }));
    EXPECT_EQ(testing::readFile(file), keep ? "out\nerr\n" : "");
  }
}

// A pid that certainly belonged to a process that is gone: a child, exited and reaped.
int deadPid() {
  pid_t child = ::fork();
  // _exit skips the exit handlers and the flushing of buffers copied from the parent, which would
  // print pending text twice.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Only the wait frees the pid; before it the child would be a zombie, which still counts as
  // existing. The kernel hands out pids in rising order, so it is not soon used again.
  return child;
}

TEST_F(ProcessesTest, IsRunningTellsALiveProcessFromAGoneOne) {
  EXPECT_TRUE(processes.isRunning(::getpid()));
  EXPECT_TRUE(processes.isRunning(1));  // another user's process still counts
  EXPECT_FALSE(processes.isRunning(deadPid()));
  // For kill, pid 0 means the caller's own process group and would succeed, so zero is a case of
  // its own.
  EXPECT_FALSE(processes.isRunning(0));
}

// The start-up sweep with this host's own process check, on the leftovers a kill can leave.
TEST_F(ProcessesTest, StaleTemporaryFilesOfGoneWritersAreSweptAndNothingElse) {
  const std::string dead = std::to_string(deadPid());
  const std::string live = std::to_string(::getpid());
  const std::string folder = env.path("support");
  fs::create_directories(folder);
  struct Case {
    std::string name;
    bool removed;
  };
  // The form is a dot, a name, ".tmp-", the writer's pid and two numbers joined by hyphens. Only
  // files of exactly this form whose writer is gone may go; the others each break one part: a live
  // pid, no leading dot, a missing number, a trailing suffix, a letter for a number or an empty
  // name.
  const std::vector<Case> cases = {
      {".qvrlStats.csv.tmp-" + dead + "-0-123456", true},
      {".prefs.plist.tmp-" + dead + "-17-9", true},
      {".qvrlStats.csv.tmp-" + live + "-0-123456", false},  // still being written
      {"qvrlStats.csv.tmp-" + dead + "-0-123456", false},   // not hidden: a user's file
      {".qvrlStats.csv.tmp-" + dead + "-0", false},
      {".qvrlStats.csv.tmp-" + dead + "-0-1.bak", false},
      {".qvrlStats.csv.tmp-" + dead + "-x-1", false},
      {".tmp-" + dead + "-0-1", false},
      {".notes.tmp", false},
      {"qvrlStats.csv", false},
  };
  for (const Case& c : cases) std::ofstream(folder + "/" + c.name) << "partial";
  // The name has the right form and a gone writer, so only its being a folder keeps it.
  const std::string folderOfOurForm = ".dir.tmp-" + dead + "-0-1";
  fs::create_directory(folder + "/" + folderOfOurForm);

  os::FileSystem files;
  std::vector<std::string> reported;
  files.setObserver([&](os::FileSystem::Change change, const std::string& path, std::string_view) {
    if (change == os::FileSystem::Change::Removed) reported.push_back(os::lastPathComponent(path));
  });
  const int removed =
      files.removeStaleTemporaries(folder, [this](int pid) { return processes.isRunning(pid); });

  // Counted from the table, so a new case needs no change here; at present two files go.
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(folder + "/" + c.name), !c.removed);
    expected += c.removed ? 1 : 0;
  }
  EXPECT_TRUE(fs::is_directory(folder + "/" + folderOfOurForm));
  EXPECT_EQ(removed, expected);
  // The observer must hear of as many removals as the return value counts.
  EXPECT_EQ(reported.size(), static_cast<size_t>(expected));
  // The callback calls every writer gone, so it is the missing folder alone that gives 0.
  EXPECT_EQ(files.removeStaleTemporaries(env.path("missing"), [](int) { return false; }), 0);
}

}  // namespace
}  // namespace linuxhost
