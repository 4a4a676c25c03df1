// Login items as XDG autostart entries: the entry written for the bundle, the Exec quoting both
// ways, and how other entries resolve.
#include "platform/linux/login_items.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shared/login_item.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/system_info.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

// Every test gets a temporary environment of its own, so entries go under its config folder and
// not into the user's real autostart folder. The tests build the items object themselves from
// bundle and exe.
class LoginItemsTest : public ::testing::Test {
 protected:
  LoginItemsTest() { bundle.path = "/opt/Quorvel"; }
  std::string autostart(const std::string& name) const { return env.path("config") + "/autostart/" + name; }
  // The folder is made first because a file stream creates no folders. The stream is a temporary,
  // so the content is on disk when this returns.
  void writeEntry(const std::string& name, const std::string& content) {
    fs::create_directories(env.path("config") + "/autostart");
    std::ofstream(autostart(name)) << content;
  }
  // Builds the item straight from a name, without a snapshot, so that a test can also ask for an
  // entry that is not there.
  std::optional<std::string> resolveNamed(AutostartLoginItems& items, const std::string& name) {
    return items.resolve(os::LoginItem{name});
  }

  testing::TempEnv env;
  os::Bundle bundle{"app.quorvel.Quorvel", "Quorvel", "", ""};
  // The space and the dollar sign both matter to the Exec quoting, so an entry written without it
  // would not match the expected text.
  const std::string exe = "/opt/Quorvel/bin/quo rvel $x";
};

TEST_F(LoginItemsTest, InsertingTheBundleWritesAnEntryForTheExecutable) {
  AutostartLoginItems items(bundle, exe);
  EXPECT_EQ(items.snapshot(), std::vector<os::LoginItem>{});  // no folder yet
  ASSERT_TRUE(items.insert(bundle.path, std::nullopt));
  // The literal's four backslashes are two in the file: the key file's string escape turns them
  // into one, and the Exec quoting then reads that one as escaping the dollar sign. TryExec holds
  // a plain path, so it has no quotes and no escapes.
  EXPECT_EQ(testing::readFile(autostart("app.quorvel.Quorvel.desktop")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Quorvel\n"
            "Exec=\"/opt/Quorvel/bin/quo rvel \\\\$x\"\n"
            "TryExec=/opt/Quorvel/bin/quo rvel $x\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  auto snapshot = items.snapshot();
  ASSERT_EQ(snapshot, std::vector<os::LoginItem>{{"app.quorvel.Quorvel.desktop"}});
  // The entry starts the executable, yet it resolves to the bundle's folder, which is the path
  // that was inserted.
  EXPECT_EQ(items.resolve(snapshot->at(0)), bundle.path);

  // Inserting again replaces the one entry; removing deletes it.
  ASSERT_TRUE(items.insert(bundle.path, snapshot->at(0)));
  EXPECT_EQ(items.snapshot()->size(), 1u);
  EXPECT_TRUE(items.remove(snapshot->at(0)));
  EXPECT_EQ(items.snapshot(), std::vector<os::LoginItem>{});
  // An item's id is a file name within the autostart folder; one that climbs out of it must give
  // false.
  EXPECT_FALSE(items.remove(os::LoginItem{"../escape.desktop"}));
}

// Every start inserts the entry: one already as it would be written is left as it is (no new
// file, so no fsync), one that differs is written afresh.
TEST_F(LoginItemsTest, AnEntryAsItWouldBeWrittenIsLeftAloneAndAnotherReplaced) {
  AutostartLoginItems items(bundle, exe);
  const std::string file = autostart("app.quorvel.Quorvel.desktop");
  ASSERT_TRUE(items.insert(bundle.path, std::nullopt));
  const std::string written = testing::readFile(file);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_TRUE(items.insert(bundle.path, std::nullopt));
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // An entry written to a new file and renamed into place would have another inode even with the
  // same bytes, so the inode shows what comparing the content cannot.
  EXPECT_EQ(after.st_ino, before.st_ino);

  writeEntry("app.quorvel.Quorvel.desktop", "[Desktop Entry]\nExec=/elsewhere\n");
  ASSERT_TRUE(items.insert(bundle.path, std::nullopt));
  EXPECT_EQ(testing::readFile(file), written);
}

TEST_F(LoginItemsTest, OtherEntriesResolveToTheProgramTheyStart) {
  // Arguments and field codes are dropped: only /usr/bin/tool is left.
  writeEntry("a.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/tool --flag %U\n");
  writeEntry("b.desktop", "[Desktop Entry]\nExec=tool\n");                        // a bare name
  writeEntry("c.desktop", "[Desktop Entry]\nExec=/usr/bin/tool\nHidden=true\n");  // deleted
  writeEntry("d.desktop", "[Desktop Entry]\nExec=\"/usr/bin/open quote\n");       // broken quoting
  // The Exec here belongs to another group, and the Desktop Entry group has none, so there is
  // nothing to resolve.
  writeEntry("e.desktop", "[Other Group]\nExec=/usr/bin/other\n[Desktop Entry]\nName=e\n");
  // A comment before the group, spaces around the equals sign and a quoted path with a space must
  // all be read: the result is /opt/a b/c, without the x.
  writeEntry("f.desktop", "# note\n[Desktop Entry]\nExec = \"/opt/a b/c\" x\n");
  // This has a valid content but the wrong suffix, and the folder below has the right suffix but
  // is no file; the snapshot lists neither.
  writeEntry("notes.txt", "[Desktop Entry]\nExec=/usr/bin/tool\n");
  fs::create_directories(autostart("dir.desktop"));
  AutostartLoginItems items(bundle, exe);
  auto snapshot = items.snapshot();
  ASSERT_TRUE(snapshot);
  std::vector<std::string> names;
  for (const auto& item : *snapshot) names.push_back(item.id);
  // Listing does not depend on resolving: b to e are listed although they resolve to nothing. The
  // comparison also fixes the order, sorted by name.
  EXPECT_EQ(names, (std::vector<std::string>{"a.desktop", "b.desktop", "c.desktop", "d.desktop", "e.desktop",
                                             "f.desktop"}));
  EXPECT_EQ(resolveNamed(items, "a.desktop"), "/usr/bin/tool");
  EXPECT_EQ(resolveNamed(items, "b.desktop"), std::nullopt);
  EXPECT_EQ(resolveNamed(items, "c.desktop"), std::nullopt);
  EXPECT_EQ(resolveNamed(items, "d.desktop"), std::nullopt);
  EXPECT_EQ(resolveNamed(items, "e.desktop"), std::nullopt);
  EXPECT_EQ(resolveNamed(items, "f.desktop"), "/opt/a b/c");
  EXPECT_EQ(resolveNamed(items, "gone.desktop"), std::nullopt);
}

// Two layers apply in turn. The Exec quoting puts a backslash before a quote, backslash, dollar
// sign or backtick, then the string escape doubles each backslash, so one backslash in a path
// becomes four. A percent sign is doubled because a single one starts a field code, and a newline
// becomes a backslash and an n.
TEST(DesktopExec, QuotingRoundTrips) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/quorvel", "\"/usr/bin/quorvel\""},
      {"/a b/c", "\"/a b/c\""},
      {"/x\"y", "\"/x\\\\\"y\""},
      {"/back\\slash", "\"/back\\\\\\\\slash\""},
      {"/dollar$HOME", "\"/dollar\\\\$HOME\""},
      {"/tick`id`", "\"/tick\\\\`id\\\\`\""},
      {"/100%", "\"/100%%\""},
      {"/new\nline", "\"/new\\nline\""},
  };
  for (const auto& [arg, text] : cases) {
    EXPECT_EQ(desktopExecQuote(arg), text) << arg;
    // The added argument shows that reading stops at the closing quote.
    EXPECT_EQ(desktopExecProgram(text + " --more"), arg) << text;
  }
  EXPECT_EQ(autostartFileName(""), "quorvel.desktop");
  // The space and the slash both become underscores, so the result is a single file name.
  EXPECT_EQ(autostartFileName("a b/c"), "a_b_c.desktop");
}

// The application's own logic on the real host: the test program stands for the executable.
TEST_F(LoginItemsTest, StartingTwiceLeavesOneEntry) {
  LinuxHost host("");
  // The host is installed before the application's calls, which take no host as an argument.
  os::Host::install(&host);
  app::LaunchOnStartup::setLaunchAtStartup(true);
  app::LaunchOnStartup::setLaunchAtStartup(true);
  auto snapshot = host.loginItems().snapshot();
  ASSERT_EQ(snapshot, std::vector<os::LoginItem>{{"app.quorvel.Quorvel.desktop"}});
  EXPECT_EQ(host.loginItems().resolve(snapshot->at(0)), host.bundle().path);
  EXPECT_NE(
      testing::readFile(autostart("app.quorvel.Quorvel.desktop")).find(desktopExecQuote(executablePath())),
      std::string::npos);
  // The entry is expected to be gone after this statement, though the test calls no remove itself,
  // so the item is compared with the snapshot taken before.
  EXPECT_EQ(app::addLoginitem().itemRefInLoginItems(), snapshot->at(0));
  EXPECT_EQ(host.loginItems().snapshot(), std::vector<os::LoginItem>{});
}

}  // namespace
}  // namespace linuxhost
