// Launch agents as systemd user units: the unit file, and the systemctl argument vectors as a
// fake systemctl receives them.
#include "platform/linux/launch_agents.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/processes.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

// Each test gets a fresh folder tree with a fake systemctl that logs its arguments, and a
// listening socket under the folder that XDG_RUNTIME_DIR names. Members are initialised in
// declaration order before the constructor body runs, so env has to stay first: the paths and the
// socket are built from it, and the body already writes to systemctl.
class LaunchAgentsTest : public ::testing::Test {
 protected:
  LaunchAgentsTest() {
    // TempEnv does not make bin, and an ofstream creates no missing folders, so without this the
    // script would silently not be written.
    fs::create_directories(env.path("bin"));
    // Each call is one line, each argument ended by a 0x1f byte. With the file "fail" present it
    // fails as systemctl does without a user manager.
    std::ofstream(systemctl) << "#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\037' \"$a\" >> '"
                             << env.path("calls")
                             << "'; done\n"
                                "printf '\\n' >> '"
                             << env.path("calls")
                             << "'\n"
                                "if [ -e '"
                             << env.path("fail")
                             << "' ]; then echo 'Failed to connect to bus' >&2; exit 1; fi\n"
                                "exit 0\n";
    // A file written through ofstream has no execute permission, so the script could not be
    // launched without this.
    chmod(systemctl.c_str(), 0755);
  }

  // Turns the log back into one vector per call, oldest first. The script only ever appends, so a
  // test removes the file to start counting afresh; a missing file reads as "" and gives no calls.
  Calls calls() const {
    Calls out;
    std::istringstream in(testing::readFile(env.path("calls")));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> args;
      std::string arg;
      for (char c : line) {
        // The byte ends an argument instead of separating two, so an empty argument or one with
        // spaces survives: "--user", 0x1f, "stop", 0x1f gives {"--user", "stop"}.
        if (c == '\x1f') {
          args.push_back(arg);
          arg.clear();
        } else {
          arg += c;
        }
      }
      // A call without arguments logs a bare newline and still counts, as an empty vector.
      out.push_back(args);
    }
    return out;
  }
  // TempEnv points XDG_CONFIG_HOME at config, and the unit takes the property list's file name
  // with .plist replaced by .service.
  std::string unitFile() const { return env.path("config") + "/systemd/user/app.quorvel.Quorvel.service"; }

  testing::TempEnv env;
  const std::string systemctl = env.path("bin/systemctl");
  const std::string plist = env.path("agents/app.quorvel.Quorvel.plist");
  // The space, the $ and the % each put the quoting in ExecStart to the test.
  const std::string exe = "/opt/My Apps/quo$r%el";
  PosixProcesses processes;
  // The user manager's private socket; systemd --user cannot run in the test's container, and the
  // calls go to the recording systemctl above.
  testing::ListeningSocket userManager{env.path("run/systemd/private")};
};

// The unit is the agent: the property list's path only names it, and no such file is needed.
TEST_F(LaunchAgentsTest, LoadWritesTheUnitAndEnablesIt) {
  SystemdLaunchAgents agents(processes, exe, systemctl);
  EXPECT_FALSE(agents.readsPropertyList());
  agents.load(plist, true);
  EXPECT_FALSE(fs::exists(plist));
  // The whole text is compared, so any change to the generated unit has to be repeated here. In
  // ExecStart the % is doubled, since a single one starts a systemd specifier, while the $ and the
  // space stay as they are inside the quotes.
  EXPECT_EQ(testing::readFile(unitFile()),
            "[Unit]\n"
            "Description=Quorvel (app.quorvel.Quorvel.service)\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "ExecStart=\"/opt/My Apps/quo$r%%el\"\n"
            "Restart=on-failure\n"
            "RestartSec=10\n"
            "SuccessExitStatus=3\n"
            "RestartPreventExitStatus=3\n"
            "KillMode=process\n"
            "TimeoutStopSec=10\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n");
  // The reload has to come first, or the manager may not know the unit file that was just written.
  EXPECT_EQ(calls(), (Calls{{"--user", "daemon-reload"},
                            {"--user", "enable", "--now", "--no-block", "app.quorvel.Quorvel.service"}}));
}

TEST_F(LaunchAgentsTest, EachOperationsArguments) {
  // The load field picks load() or unload(), and persistent is passed on to it: false expects
  // start or stop for this session, true expects enable or disable with --now.
  struct Case {
    const char* name;
    bool load;
    bool persistent;
    Calls calls;
  };
  const std::string unit = "app.quorvel.Quorvel.service";
  // The load row must stay first: it writes the unit file that the check after the loop expects to
  // outlive both unloads.
  const Case cases[] = {
      {"load", true, false, {{"--user", "daemon-reload"}, {"--user", "start", "--no-block", unit}}},
      {"unload -w", false, true, {{"--user", "disable", "--now", "--no-block", unit}}},
      {"unload", false, false, {{"--user", "stop", "--no-block", unit}}},
  };
  SystemdLaunchAgents agents(processes, exe, systemctl);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous row's calls; for the first row there is no file yet, which fs::remove
    // accepts without throwing.
    fs::remove(env.path("calls"));
    if (c.load) {
      agents.load(plist, c.persistent);
    } else {
      agents.unload(plist, c.persistent);
    }
    EXPECT_EQ(calls(), c.calls);
  }
  // Unloading keeps the unit file, as it keeps the property list.
  EXPECT_TRUE(fs::exists(unitFile()));
}

TEST_F(LaunchAgentsTest, UninstallingDisablesTheUnitAndRemovesItsFile) {
  SystemdLaunchAgents agents(processes, exe, systemctl);
  agents.load(plist, true);
  ASSERT_TRUE(fs::exists(unitFile()));
  // Forgets the two calls made by load, so that only those of uninstall are compared.
  fs::remove(env.path("calls"));
  agents.uninstall(plist);
  EXPECT_EQ(calls(), (Calls{{"--user", "disable", "--now", "--no-block", "app.quorvel.Quorvel.service"},
                            {"--user", "daemon-reload"}}));
  EXPECT_FALSE(fs::exists(unitFile()));
  // A second uninstall finds no unit and reloads nothing.
  fs::remove(env.path("calls"));
  // The disable is still sent although the file is gone; only the reload depends on there having
  // been a file to remove.
  agents.uninstall(plist);
  EXPECT_EQ(calls(), (Calls{{"--user", "disable", "--now", "--no-block", "app.quorvel.Quorvel.service"}}));
}

TEST_F(LaunchAgentsTest, SystemctlFromThePath) {
  // The fake's folder stands before the system ones, so a real systemctl on the machine is not the
  // one found.
  env.set("PATH", "relative/bin:" + env.path("bin") + ":/usr/bin:/bin");
  EXPECT_EQ(findInPath("systemctl"), systemctl);
  // No systemctl path is passed, so the single recorded call shows that the default reaches the
  // fake through PATH.
  SystemdLaunchAgents agents(processes, exe);
  agents.unload(plist, true);
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(findInPath("no-such-tool-here"), "");
  EXPECT_EQ(findInPath("bin/systemctl"), "");
}

TEST_F(LaunchAgentsTest, WithoutAUserManagerItIsSaidOnceAndNothingRuns) {
  const std::string sentence =
      "There is no systemd user session here, so Quorvel starts at log-in through its autostart entry "
      "alone.\n";
  struct Case {
    const char* name;
    std::function<void()> setUp;
  };
  // The rows build on each other, since none is undone: first the socket file remains with nobody
  // listening, then the file goes, then the variable that leads to it. Reordering them would
  // change what each one tests.
  const Case cases[] = {
      {"its socket is left by a manager that is gone", [&] { userManager.close(); }},
      {"no socket", [&] { fs::remove(env.path("run/systemd/private")); }},
      {"no XDG_RUNTIME_DIR", [&] { env.unset("XDG_RUNTIME_DIR"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    EXPECT_FALSE(SystemdLaunchAgents::userManagerAnswers());
    // A new object for each row, because the sentence is expected once per object: the three calls
    // below print it a single time, and the next row's object prints it again.
    SystemdLaunchAgents agents(processes, exe, systemctl);
    ::testing::internal::CaptureStderr();
    agents.load(plist, true);
    agents.unload(plist, true);
    agents.load(plist, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), sentence);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(fs::exists(unitFile()));
  }
}

TEST_F(LaunchAgentsTest, WhatCannotBeDoneIsOnlyNoted) {
  EXPECT_TRUE(SystemdLaunchAgents::userManagerAnswers());
  // systemctl fails (the manager refuses or went away): nothing after the failed reload.
  std::ofstream(env.path("fail")) << "";
  // The fake logs its arguments before it looks for "fail", so failing calls are recorded too.
  SystemdLaunchAgents agents(processes, exe, systemctl);
  agents.load(plist, true);
  EXPECT_EQ(calls(), (Calls{{"--user", "daemon-reload"}}));
  agents.unload(plist, true);
  // The log was not cleared, so this is the earlier reload plus one call from unload.
  EXPECT_EQ(calls().size(), 2u);
  fs::remove(env.path("fail"));
  fs::remove(env.path("calls"));

  // A path systemd cannot take as a command.
  fs::remove(unitFile());
  // A double quote in the path makes load give up before it writes a unit or calls systemctl.
  SystemdLaunchAgents quoted(processes, "/opt/a\"b", systemctl);
  quoted.load(plist, true);
  EXPECT_FALSE(fs::exists(unitFile()));
  EXPECT_TRUE(calls().empty());

  // No systemctl at all.
  SystemdLaunchAgents without(processes, exe, env.path("bin/none"));
  // The unit file was absent just above, so its presence afterwards shows that load writes it
  // before it needs systemctl, and that a failed launch does not take it away.
  without.load(plist, true);
  without.unload(plist, true);
  EXPECT_TRUE(fs::exists(unitFile()));
}

TEST(LaunchAgentNames, UnitNameAndQuoting) {
  // The name is the last path component without .plist, with characters such as the space and $
  // turned into underscores: "my agent$1" becomes "my_agent_1". When nothing is left, "quorvel"
  // stands in.
  const std::pair<const char*, const char*> names[] = {
      {"/a/app.quorvel.Quorvel.plist", "app.quorvel.Quorvel.service"},
      {"/a/.plist", "quorvel.service"},
      {"/a/my agent$1.plist", "my_agent_1.service"},
      {"/a/no-suffix", "no-suffix.service"},
      {"", "quorvel.service"},
  };
  for (const auto& [path, unit] : names) EXPECT_EQ(unitNameForAgent(path), unit) << path;

  // Only an absolute path gets a quoted command, with % doubled and valid UTF-8 kept. Quotes,
  // backslashes, control characters and bytes that are not UTF-8, such as 0xff, give nullopt, as
  // do relative and empty paths.
  const std::pair<std::string, std::optional<std::string>> commands[] = {
      {"/usr/bin/quorvel", "\"/usr/bin/quorvel\""},
      {"/a b/c", "\"/a b/c\""},
      {"/%h/$HOME", "\"/%%h/$HOME\""},
      {"/caf\xc3\xa9", "\"/caf\xc3\xa9\""},
      {"/x\"y", std::nullopt},
      {"/x'y", std::nullopt},
      {"/x\\y", std::nullopt},
      {"/a\nb", std::nullopt},
      {"/\x7f", std::nullopt},
      {"/\xff", std::nullopt},
      {"relative/quorvel", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, command] : commands) EXPECT_EQ(systemdExecutable(path), command) << path;
}

// systemd's own reading of the unit, where its tools are installed.
TEST_F(LaunchAgentsTest, SystemdAcceptsTheUnit) {
  const std::string analyze = findInPath("systemd-analyze");
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  // The verify command also checks that the program exists and is executable, so a real script is
  // put at a path with a space, $ and %. It passes only if systemd reads the quoting back to that
  // same path.
  const std::string program = env.path("My Apps$/quo%rvel");
  fs::create_directories(fs::path(program).parent_path());
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  chmod(program.c_str(), 0755);
  const std::string unit = env.path("quorvel-check.service");
  auto content = unitFileContent("quorvel-check.service", program);
  ASSERT_TRUE(content);
  std::ofstream(unit) << *content;
  auto r = processes.run(analyze, {"verify", unit});
  ASSERT_TRUE(r.launched);
  EXPECT_EQ(r.exitStatus, 0);
}

}  // namespace
}  // namespace linuxhost
