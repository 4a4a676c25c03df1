/*
 * Checks the answers the Linux host draws from environment variables, folders, links and locks,
 * first through free functions and small classes, then through a whole LinuxHost. Tests on the
 * HostTest fixture set variables and files through its `env` first and only then call the code or
 * build the host, as some answers are fixed at construction. Those that use the main queue install
 * their host, queue work and run the main loop, which returns only because an item in the queue
 * stops it or reports termination. Expectations that depend on the machine, such as its kernel,
 * zone or sound players, are checked by shape or computed in the test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/linux/folders.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/system_info.h"
#include "platform/os/calendar.h"
#include "platform/os/defaults.h"
#include "platform/ui/alert.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

class HostTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so variables and files set by one test do not
  // serve as the start of the next.
  testing::TempEnv env;
};

// The leading dotted numbers are kept up to the third and missing ones become 0: "5.15" gives
// 5.15.0, and "3.10.0.957.el7" loses everything after its third number. A release that starts with
// no digit gives 0.0.0 instead of an error.
TEST(SystemInfo, KernelReleaseBecomesThreeNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"6.1.0-18-amd64", "6.1.0"},
      {"5.15", "5.15.0"},
      {"6.8.0-rc1", "6.8.0"},
      {"4.19.255+", "4.19.255"},
      {"6", "6.0.0"},
      {"", "0.0.0"},
      {"abc", "0.0.0"},
      {"3.10.0.957.el7", "3.10.0"},
  };
  for (const auto& [release, triple] : cases) EXPECT_EQ(versionTriple(release), triple) << release;
  // The running kernel differs by machine, so only the three-number shape can be expected.
  EXPECT_TRUE(std::regex_match(currentSystemVersion(), std::regex(R"(\d+\.\d+\.\d+)")));
}

// What follows the first "." or "@" is dropped, so "fr_CA.utf8@x" leaves fr_CA. The rest must look
// like a locale name: "C", "POSIX", an empty value and "../../etc" all end at en_US.
TEST(SystemInfo, PosixLocaleBecomesIcuLocale) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "en_US"},
      {"de_DE@euro", "de_DE"},
      {"fr_CA.utf8@x", "fr_CA"},
      {"es_419.UTF-8", "es_419"},
      {"de", "de"},
      {"C", "en_US"},
      {"C.UTF-8", "en_US"},
      {"POSIX", "en_US"},
      {"", "en_US"},
      {"../../etc", "en_US"},
      {"EN_us", "en_US"},
  };
  for (const auto& [posix, icu] : cases) EXPECT_EQ(localeIdFromPosix(posix), icu) << posix;
}

TEST_F(HostTest, LocaleFollowsTheVariablesInPrecedence) {
  // An empty LC_ALL counts as not set; otherwise it would hide LC_TIME here.
  env.set("LC_ALL", "");
  env.set("LC_TIME", "de_DE.UTF-8");
  env.set("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(currentLocaleId(), "de_DE");
  env.set("LC_ALL", "it_IT.UTF-8");
  EXPECT_EQ(currentLocaleId(), "it_IT");
  // With both stronger variables gone, LANG decides, and without LANG the answer is the fixed
  // en_US.
  env.unset("LC_ALL");
  env.unset("LC_TIME");
  EXPECT_EQ(currentLocaleId(), "fr_FR");
  env.unset("LANG");
  EXPECT_EQ(currentLocaleId(), "en_US");
}

TEST_F(HostTest, TimeZoneFromTzOrTheSystem) {
  // The zone is what follows "zoneinfo/", less a "posix/" folder. The path may be relative, as
  // link targets often are, and a bare zone name passes through unchanged.
  EXPECT_EQ(zoneFromPath("/usr/share/zoneinfo/Europe/Berlin"), "Europe/Berlin");
  EXPECT_EQ(zoneFromPath("../usr/share/zoneinfo/posix/Asia/Tokyo"), "Asia/Tokyo");
  EXPECT_EQ(zoneFromPath("America/New_York"), "America/New_York");

  env.set("TZ", "Europe/Berlin");
  EXPECT_EQ(currentTimeZoneId(), "Europe/Berlin");
  // A leading colon is a legal form of TZ; it is removed before the value is read as a name or as
  // a path.
  env.set("TZ", ":Asia/Tokyo");
  EXPECT_EQ(currentTimeZoneId(), "Asia/Tokyo");
  env.set("TZ", ":/usr/share/zoneinfo/America/Chicago");
  EXPECT_EQ(currentTimeZoneId(), "America/Chicago");
  // A name that is no known zone falls through to the system's own. That differs by machine, so
  // the test asks only that the result is another, known zone.
  env.set("TZ", "Mars/Olympus_Mons");
  std::string fallback = currentTimeZoneId();
  EXPECT_NE(fallback, "Mars/Olympus_Mons");
  EXPECT_TRUE(os::isKnownTimeZone(fallback)) << fallback;
}

// The zone is read again when the system's entries for it change: the link replaced as
// timedatectl replaces it (a new link renamed over the old), then gone with /etc/timezone written.
TEST_F(HostTest, TheWatchedZoneFollowsTheSystemsEntries) {
  env.unset("TZ");
  const std::string etc = env.path("etc");
  fs::create_directories(etc);
  fs::create_symlink("/usr/share/zoneinfo/Europe/Berlin", etc + "/localtime");
  // With 0 as the second argument, each call below has to notice the change made just before it.
  ZoneWatch zone(etc, 0);
  EXPECT_EQ(zone.zoneId(), "Europe/Berlin");
  EXPECT_EQ(zone.zoneId(), "Europe/Berlin");
  // This relative target leads nowhere from the test's folder, so the zone has to come from the
  // link's text, not from the file it points to.
  fs::create_symlink("../usr/share/zoneinfo/Asia/Tokyo", etc + "/.localtime-new");
  fs::rename(etc + "/.localtime-new", etc + "/localtime");
  EXPECT_EQ(zone.zoneId(), "Asia/Tokyo");
  fs::remove(etc + "/localtime");
  // The line break at the end of the file must not become part of the zone's name.
  std::ofstream(etc + "/timezone") << "America/Chicago\n";
  EXPECT_EQ(zone.zoneId(), "America/Chicago");
  fs::remove(etc + "/timezone");
  // With neither entry left the answer is UTC, the same as for a folder that does not exist.
  EXPECT_EQ(zone.zoneId(), "UTC");
  EXPECT_EQ(ZoneWatch(env.path("no-etc"), 0).zoneId(), "UTC");
}

TEST_F(HostTest, FoldersFollowXdgAndIgnoreRelativeValues) {
  os::Folders f = xdgFolders();
  EXPECT_EQ(f.home, env.path("home"));
  EXPECT_EQ(f.applicationSupport, env.path("data"));
  EXPECT_EQ(f.launchAgents, env.path("config") + "/LaunchAgents");
  EXPECT_EQ(f.applications, env.path("data") + "/applications");

  env.unset("XDG_DATA_HOME");
  // A relative value is treated like a missing one, so the configuration folder falls back to
  // .config under the home, just as the unset data folder falls back to .local/share.
  env.set("XDG_CONFIG_HOME", "relative/config");
  // The slash at the end is removed, which keeps double slashes out of the paths built on the
  // home.
  env.set("HOME", env.path("home") + "/");
  f = xdgFolders();
  EXPECT_EQ(f.home, env.path("home"));
  EXPECT_EQ(f.applicationSupport, env.path("home") + "/.local/share");
  EXPECT_EQ(f.launchAgents, env.path("home") + "/.config/LaunchAgents");
  EXPECT_EQ(f.applications, env.path("home") + "/.local/share/applications");

  env.unset("HOME");  // the password database's home, never empty
  EXPECT_EQ(homeFolder().front(), '/');
}

TEST_F(HostTest, TheSystemsApplicationsAreTheFirstDataFolderThatHasThem) {
  // "first" is named in the variable but never created, so the search has to go past it.
  std::filesystem::create_directories(env.path("second/applications"));
  std::filesystem::create_directories(env.path("third/applications"));
  // A folder without applications, a relative one and an empty entry are passed over.
  env.set("XDG_DATA_DIRS", env.path("first") + "::relative:" + env.path("second") + "/:" + env.path("third"));
  // "third" has applications too, but the earlier entry wins, and the slash after "second" does
  // not show in the result.
  EXPECT_EQ(systemApplicationsFolder(), env.path("second") + "/applications");
  EXPECT_EQ(xdgFolders().systemApplications, env.path("second") + "/applications");
  env.set("XDG_DATA_DIRS", env.path("first"));
  // When no listed folder has applications, the fixed system folder is returned without a look at
  // whether it exists in the list.
  EXPECT_EQ(systemApplicationsFolder(), "/usr/share/applications");
}

TEST_F(HostTest, InstanceLockIsExclusiveUntilReleased) {
  // rfind with position 0 matches only at the start, so this checks the path's prefix.
  EXPECT_EQ(instanceLockPath().rfind(env.path("config") + "/quorvel/instance-", 0), 0u) << instanceLockPath();
  // Two locks in one process stand for two running instances: holding belongs to the object, so
  // the second is refused although the process is the same.
  InstanceLock first, second;
  ASSERT_TRUE(first.acquire(instanceLockPath(), 0));
  EXPECT_FALSE(second.acquire(instanceLockPath(), 0.2));
  // A child process does not keep it: only this process's descriptor holds it.
  PosixProcesses().run("/bin/true", {});
  first.release();
  EXPECT_TRUE(second.acquire(instanceLockPath(), 0));
  // A missing folder is made; a lock that cannot be made says why.
  EXPECT_TRUE(InstanceLock().acquire(env.path("no/such/folder/x.lock"), 0));
  // A plain file where a folder is needed makes the path impossible for every user, root included,
  // which missing permissions would not.
  std::ofstream(env.path("plainfile")) << "x";
  InstanceLock unusable;
  EXPECT_FALSE(unusable.acquire(env.path("plainfile/x.lock"), 0));
  EXPECT_NE(unusable.error().find("plainfile/x.lock"), std::string::npos);
  // This lock was refused once and acquired later; success leaves no old error text behind.
  EXPECT_EQ(second.error(), "");
  InstanceLock third;
  EXPECT_FALSE(third.acquire(instanceLockPath(), 0));
  EXPECT_EQ(third.error(), "held by another process");
}

// Without a runtime folder, the lock is kept where only the user can make files: no other user
// can take it first, as one could in the shared /tmp.
TEST_F(HostTest, WithoutARuntimeFolderTheLockLivesInAFolderOnlyTheUserOwns) {
  env.unset("XDG_RUNTIME_DIR");
  const std::string path = instanceLockPath();
  EXPECT_EQ(path.rfind(env.path("config") + "/quorvel/", 0), 0u) << path;
  // Another local user holds what the lock's old place would be.
  const std::string shared = "/tmp/quorvel-" + std::to_string(getuid()) + ".lock";
  // Remembered so that the test later deletes the shared file only if it made it.
  const bool made = !std::filesystem::exists(shared);
  const int squatter = ::open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(squatter, 0) << shared;
  // Only root can give a file to another owner. For other users the file stays their own, and the
  // lock on it alone plays the other user's part.
  if (made && getuid() == 0) {
    EXPECT_EQ(::fchown(squatter, 65534, 65534), 0);
  }
  // LOCK_NB makes the call fail at once instead of hanging the test if the file is already locked.
  ASSERT_EQ(::flock(squatter, LOCK_EX | LOCK_NB), 0);
  InstanceLock lock;
  EXPECT_TRUE(lock.acquire(path, 0)) << lock.error();
  ::close(squatter);
  if (made) ::unlink(shared.c_str());
  struct stat folder {};
  ASSERT_EQ(::stat(os::deletingLastPathComponent(path).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, getuid());
  // 022 covers the write bits of group and others: mode 0755 gives 0 here, while 0775 would give
  // 020 and fail.
  EXPECT_EQ(folder.st_mode & 022, 0u);
  // The new place must still keep a second instance out while `lock` is held.
  InstanceLock second;
  EXPECT_FALSE(second.acquire(instanceLockPath(), 0));
}

TEST_F(HostTest, BundleAndResources) {
  std::ofstream(env.path("resources/everyActivity.wav")) << "RIFF";
  std::ofstream(env.path("resources/notes.txt")) << "x";
  LinuxHost host(env.path("resources"));
  const os::Bundle& b = host.bundle();
  EXPECT_EQ(b.identifier, "app.quorvel.Quorvel");
  EXPECT_EQ(b.name, "Quorvel");
  // The bundle's path is the folder of the running program, here the test's own executable, with
  // links resolved.
  EXPECT_EQ(b.path, fs::canonical("/proc/self/exe").parent_path().string());
  EXPECT_EQ(b.resourcesPath, env.path("resources"));
  // A bundle sound plays where a sound player is installed.
  bool player = false;
  // play() reports success only where a player can be executed, so the expected answer is worked
  // out from the same list of players.
  for (const auto& p : BundleSounds::defaultPlayers()) player = player || access(p.path.c_str(), X_OK) == 0;
  EXPECT_EQ(host.sounds().play("everyActivity"), player);
  // "notes" exists only as a text file, and the last name leads to a real sound but through a
  // path; both are refused like a missing one.
  EXPECT_FALSE(host.sounds().play("notes"));
  EXPECT_FALSE(host.sounds().play("missing"));
  EXPECT_FALSE(host.sounds().play("../resources/everyActivity"));

  // The variable outranks the folder given to the constructor.
  env.set("QUORVEL_RESOURCES", env.path("elsewhere"));
  EXPECT_EQ(LinuxHost(env.path("resources")).bundle().resourcesPath, env.path("elsewhere"));
}

TEST_F(HostTest, AnInstalledProgramFindsItsResourcesFromItsOwnFolder) {
  fs::create_directories(env.path("usr/share/quorvel"));
  fs::create_directories(env.path("usr/bin"));
  const std::string buildTree = "/src/quorvel/resources";
  struct Case {
    std::string executable, installedRelative, expected;
  };
  // The installed folder is taken only if it exists; joined to usr/bin it comes back as
  // usr/share/quorvel, with the ".." resolved. An empty executable or relative path leaves the
  // build tree's folder.
  const Case cases[] = {
      {env.path("usr/bin/quorvel"), "../share/quorvel", env.path("usr/share/quorvel")},
      {env.path("build/quorvel"), "../share/quorvel", buildTree},  // the build tree has none there
      {env.path("usr/bin/quorvel"), "", buildTree},
      {"", "../share/quorvel", buildTree},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resourcesFolderFor(c.executable, c.installedRelative, buildTree), c.expected) << c.executable;
}

// Settings are written through at every change, so a kill mid-write leaves its temporary there.
TEST_F(HostTest, AStartRemovesTheSettingsFolderTemporariesOfGoneWritersOnly) {
  // The child ends at once and is waited for, which yields the id of a process that is gone;
  // before the wait the id would still exist. _exit keeps the child from running the test
  // program's own exit work.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string folder = env.path("config/quorvel");
  fs::create_directories(folder);
  // The writer's process id is part of the temporary's name, which is how a leftover is told from
  // a file still in use.
  const std::string gone = folder + "/.app.quorvel.Quorvel.plist.tmp-" + std::to_string(child) + "-0-1";
  const std::string live = folder + "/.app.quorvel.Quorvel.plist.tmp-" + std::to_string(::getpid()) + "-0-1";
  std::ofstream(gone) << "partial";
  std::ofstream(live) << "partial";
  // The clean-up happens while the host is built, so both files must be there before this line.
  LinuxHost host("");
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(live)) << "still being written";
}

TEST_F(HostTest, HeadlessAnswers) {
  // No sound server (the runtime folder is the test's), no bus.
  env.unset("PULSE_SERVER");
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  // The address names a socket that does not exist, so the machine's real system bus cannot
  // answer.
  env.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + env.path("no-system.bus"));
  LinuxHost host("");
  auto screens = host.screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, ui::Rect(0, 0, 1920, 1080));
  EXPECT_FALSE(host.workspace().frontmostApplication());
  EXPECT_TRUE(host.workspace().runningApplications().empty());
  EXPECT_TRUE(host.devices().audioDevices().empty());
  EXPECT_FALSE(host.browsers().activeTabUrl("Safari"));
  EXPECT_EQ(host.heldModifierFlags(), 0u);
  EXPECT_FALSE(host.loginName().empty());

  // Ids are above zero and grow even with no bus to pass the request to, so callers can still tell
  // their assertions apart.
  uint32_t a = host.power().createAssertion("PreventUserIdleDisplaySleep", 255, "focus");
  uint32_t b = host.power().createAssertion("PreventUserIdleSystemSleep", 255, "focus");
  EXPECT_GT(a, 0u);
  EXPECT_GT(b, a);
  EXPECT_FALSE(host.power().assertionsByProcess());
}

// Runs the main loop until the work queued so far (and what it queues) is done.
void drainMain(LinuxHost& host) {
  // The stop waits its turn behind the items already queued, so those run before the loop ends.
  // Callers install `host` first, so that the queue and the loop run below belong together.
  os::DispatchQueue::main().async([&host] { host.threadExecutor().stopMain(); });
  host.executor().mainRunLoop().run();
}

TEST_F(HostTest, ActivationIsPostedOnTheMainQueue) {
  LinuxHost host("");
  os::Host::install(&host);
  int posted = 0;
  host.workspaceCenter().addObserver(os::notification_names::kDidActivateApplication, nullptr,
                                     [&](const os::Notification&) { ++posted; });
  EXPECT_FALSE(host.workspace().isSelfActive());
  host.workspace().activateSelf();
  EXPECT_TRUE(host.workspace().isSelfActive());
  EXPECT_EQ(posted, 0);  // never inline
  drainMain(host);
  EXPECT_EQ(posted, 1);
}

// With no one to ask, alerts report an index below zero and a panel gives no result, so callers
// must treat a negative index as no button chosen.
TEST_F(HostTest, AlertsAreAnsweredWithTheFirstButton) {
  LinuxHost host("");
  os::Host::install(&host);
  ui::Alert alert;
  alert.messageText = "Are you sure?";
  EXPECT_LT(host.runModalAlert(alert), 0);  // dismissed: nothing is confirmed for the user
  EXPECT_FALSE(host.runModalPanel(*ui::OpenPanel::make()));

  // An optional keeps "not answered yet" apart from an answer that is itself negative.
  std::optional<int> answer;
  ui::Window& parent = alert.window();
  host.beginSheetAlert(alert, parent, [&](int i) { answer = i; });
  EXPECT_FALSE(answer);  // later, on the main queue
  drainMain(host);
  ASSERT_TRUE(answer);
  EXPECT_LT(*answer, 0);
}

TEST_F(HostTest, TerminationEndsTheMainLoop) {
  LinuxHost host("");
  os::Host::install(&host);
  // Queued, not called directly, so that termination comes from inside the running loop.
  os::DispatchQueue::main().async([&] { host.applicationDidTerminate(); });
  host.executor().mainRunLoop().run();  // returns: the test would hang otherwise
  EXPECT_FALSE(host.relaunchRequested());
}

TEST_F(HostTest, SettingsChangedByAnItemAreOnDiskBeforeTheNextItemAndAtTheEnd) {
  LinuxHost host("");
  os::Host::install(&host);
  // A new store reads the file each time, so values held only in the host's memory cannot pass for
  // saved ones.
  auto onDisk = [&] { return os::PlistFileDefaultsStore(host.defaultsPath()).load(); };
  std::map<std::string, os::Value> seen;
  os::DispatchQueue::main().async([&] {
    for (int i = 0; i < 5; ++i) host.defaults().set("key" + std::to_string(i), os::Value::integer(i));
    // Posted from inside the changing item, this is the next one to run; it finds all five keys
    // only if they were written between the two.
    os::DispatchQueue::main().async([&] {
      seen = onDisk();
      host.threadExecutor().stopMain();
    });
  });
  host.executor().mainRunLoop().run();
  EXPECT_EQ(seen.size(), 5u);

  // Changed in the item that ends the program: written before a relaunched instance could read it.
  os::DispatchQueue::main().async([&] {
    host.defaults().set("last", os::Value::boolean(true));
    host.applicationDidTerminate();
  });
  host.executor().mainRunLoop().run();
  EXPECT_EQ(onDisk().count("last"), 1u);
}

TEST_F(HostTest, ConsoleLinesFromManyThreadsNeverMix) {
  const std::string file = env.path("stdout");
  // Output still in the buffer would otherwise be written to the test's file after the switch and
  // upset the line count.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // The descriptor is swapped for the whole process, so every thread's output lands in the file
  // until the saved one is put back.
  dup2(fd, STDOUT_FILENO);
  ::close(fd);
  StdoutConsole console;
  const std::string line(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) console.print(std::to_string(t) + line);
    });
  // All threads must be done before the descriptor is restored, or late lines would go to the real
  // output and be missing from the file.
  for (auto& t : threads) t.join();
  dup2(saved, STDOUT_FILENO);
  ::close(saved);

  std::ifstream in(file);
  std::string got;
  int count = 0;
  while (std::getline(in, got)) {
    ++count;
    // One digit for the thread and 200 letters make 201 characters; a line broken into or joined
    // by another would differ in length or content.
    ASSERT_EQ(got.size(), line.size() + 1);
    EXPECT_EQ(got.substr(1), line);
  }
  // Four threads with 200 lines each: none lost, none split in two.
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace linuxhost
