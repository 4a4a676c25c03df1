// Desktop entries read from scratch XDG data folders.
#include "platform/linux/desktop_entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

// Lays out two data folders, "data" ranking ahead of "system", with six entries of which three are
// to be listed. The tests add to these folders and ask the one DesktopEntries member.
class DesktopEntriesTest : public ::testing::Test {
 protected:
  // GLib leaves out entries whose program is not installed: the programs are scratch files.
  DesktopEntriesTest() {
    // The XDG base directory rules take absolute paths only, so the second item must count for
    // nothing.
    env.set("XDG_DATA_DIRS", env.path("system") + ":relative/ignored");
    fs::create_directories(env.path("bin"));
    for (const char* program : {"gedit", "chatter", "other", "firefox-esr", "ghost", "newcomer", "tool"}) {
      std::ofstream(env.path(std::string("bin/") + program)) << "#!/bin/sh\n";
      fs::permissions(env.path(std::string("bin/") + program), fs::perms::owner_all);
    }
    // The scratch programs come first, so bare names such as "chatter" resolve to them whatever
    // the machine has installed.
    env.set("PATH", env.path("bin") + ":/usr/bin:/bin");
    entry("data", "org.example.Editor",
          "Name=Text Editor\nExec=" + env.path("bin/gedit") + " %U\nStartupWMClass=Gedit-Main\n");
    entry("data", "vendor/chat", "Name=Chat\nExec=chatter --new\nTryExec=chatter\n");
    entry("system", "org.example.Editor", "Name=System Editor\nExec=other\n");  // shadowed
    entry("system", "Firefox-ESR", "Name=Firefox ESR\nExec=firefox-esr %u\n");
    // Its program is installed, so Hidden=true alone has to keep this entry out.
    entry("system", "ghost", "Name=Ghost\nExec=ghost\nHidden=true\n");
    entry("system", "folder", "Name=Folder\nType=Link\nURL=file:///tmp\n");
  }
  // A slash in the id makes a subfolder: "vendor/chat" is written to
  // applications/vendor/chat.desktop and is then listed as "vendor-chat.desktop". A body that
  // names its own Type keeps it, as the Link entry does.
  void entry(const std::string& root, const std::string& id, const std::string& body) {
    const std::string path = env.path(root + "/applications/" + id + ".desktop");
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "[Desktop Entry]\n"
                        << (body.find("Type=") == std::string::npos ? "Type=Application\n" : "") << body;
  }
  // Declared before the entries, so the scratch environment is in place before they are
  // constructed and outlives them.
  testing::TempEnv env;
  DesktopEntries entries;
};

TEST_F(DesktopEntriesTest, EntriesAreReadInFolderOrderTheFirstOfAnIdWinning) {
  std::vector<DesktopEntry> all = entries.all();
  std::vector<std::string> ids;
  for (const DesktopEntry& e : all) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"org.example.Editor.desktop", "vendor-chat.desktop",
                                           "Firefox-ESR.desktop"}));
  // Stops the test before the indexing below, since the failed comparison above would let it run
  // on.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "Text Editor");
  EXPECT_EQ(all[0].path, env.path("data/applications/org.example.Editor.desktop"));
  EXPECT_EQ(all[0].startupWMClass, "Gedit-Main");
  // Only the program's file name is kept: the full path to bin/gedit followed by " %U" becomes
  // "gedit".
  EXPECT_EQ(all[0].exec, "gedit");
  EXPECT_EQ(all[1].tryExec, "chatter");
  EXPECT_EQ(applicationKey(all[2].path), "firefox-esr");
}

TEST_F(DesktopEntriesTest, ANewEntryIsSeenAtTheNextLookup) {
  auto ids = [&] {
    std::vector<std::string> out;
    for (const DesktopEntry& e : entries.all()) out.push_back(e.id);
    return out;
  };
  // This first lookup comes before the new files, so a list kept from it and never renewed would
  // fail below.
  EXPECT_EQ(ids().size(), 3u);
  entry("data", "newcomer", "Name=Newcomer\nExec=newcomer\n");
  entry("system", "vendor2/tool", "Name=Tool\nExec=tool\n");  // in a new subfolder
  const std::vector<std::string> now = ids();
  EXPECT_NE(std::find(now.begin(), now.end(), "newcomer.desktop"), now.end());
  EXPECT_NE(std::find(now.begin(), now.end(), "vendor2-tool.desktop"), now.end());
}

TEST_F(DesktopEntriesTest, WindowsAreMatchedByClassThenByExecutable) {
  struct Case {
    std::string instance, className, executable, id;
  };
  // Case does not count: "gedit-main" finds Gedit-Main. An entry left out of the list must not
  // match either, so "other" finds nothing although its program exists, and "ghost" finds nothing
  // by all three names. Empty names match nothing, even though the chat entry has no
  // StartupWMClass to compare with.
  const Case cases[] = {
      {"gedit", "Gedit-Main", "", "org.example.Editor.desktop"},  // StartupWMClass
      {"x", "gedit-main", "", "org.example.Editor.desktop"},
      {"Navigator", "firefox-esr", "", "Firefox-ESR.desktop"},  // the entry's key
      {"", "", "firefox-esr", "Firefox-ESR.desktop"},           // Exec's program
      {"chatter", "Chatter", "", "vendor-chat.desktop"},        // the class names Exec's program
      {"", "", "chatter", "vendor-chat.desktop"},               // TryExec
      {"", "", "other", ""},                                    // the shadowed entry's program
      {"ghost", "Ghost", "ghost", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::optional<DesktopEntry> found = entries.match(c.instance, c.className, c.executable);
    EXPECT_EQ(found ? found->id : "", c.id) << c.instance << "/" << c.className << "/" << c.executable;
  }
}

// A FIFO waits for a writer when opened for reading: an entry of that kind, also behind a link,
// must neither hold the lookup nor be listed.
TEST_F(DesktopEntriesTest, WhatIsNoRegularFileIsLeftOutWithoutWaiting) {
  const std::string fifo = env.path("data/applications/stuck.desktop");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  fs::create_symlink(fifo, env.path("system/applications/linked.desktop"));
  // Read on another thread, so that a blocked open shows as a timeout. The future's destructor
  // waits for that thread, which is why a stuck reader has to be let go before the test can
  // return.
  auto reading = std::async(std::launch::async, [&] { return entries.all(); });
  if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Lets the reader go at each of its opens, so the test ends.
    do {
      // With O_NONBLOCK this open fails at once when no reader is waiting, so the loop cannot get
      // stuck itself. When it succeeds, the reader's open returns too, and the close gives it end
      // of file. The link leads to the same FIFO, so this one path serves both entries.
      int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    } while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    FAIL() << "reading the entries waited on a FIFO";
  }
  std::vector<std::string> ids;
  for (const DesktopEntry& e : reading.get()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"org.example.Editor.desktop", "vendor-chat.desktop",
                                           "Firefox-ESR.desktop"}));
}

// Only the last extension goes, so the dots inside "org.gnome.Nautilus" stay, and a name without
// one is kept whole.
TEST(ApplicationKeyTest, IsTheFileNameWithoutExtensionLowerCased) {
  EXPECT_EQ(applicationKey("/usr/share/applications/org.gnome.Nautilus.desktop"), "org.gnome.nautilus");
  EXPECT_EQ(applicationKey("/Applications/Google Chrome.app"), "google chrome");
  EXPECT_EQ(applicationKey("/usr/bin/quorvel"), "quorvel");
}

}  // namespace
}  // namespace linuxhost
