// Which installed application a habit's entry names, the keys it lets in front, and the key of a
// running application with or without a desktop entry.
#include "app/shared/application_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

const std::vector<os::InstalledApplication> kInstalled = {
    {"/usr/share/applications/org.gnome.TextEditor.desktop", "Text Editor", "org.gnome.TextEditor.desktop"},
    {"/home/u/.local/share/applications/org.gnome.Calendar.desktop", "Calendar",
     "org.gnome.Calendar.desktop"},
    {"/usr/share/applications/calendar.desktop", "Agenda", "calendar.desktop"},
    {"/usr/share/applications/vendor/chat.desktop", "Chat", "vendor-chat.desktop"},
    {"/usr/share/applications/editeur.desktop", "Éditeur", "editeur.desktop"},
};

TEST(ApplicationNames, AnEntryNamesAnInstalledApplicationByItsKeyIdPathOrName) {
  struct Case {
    const char* entry;
    const char* path;  // "" none
  };
  const Case cases[] = {
      {"org.gnome.TextEditor", "/usr/share/applications/org.gnome.TextEditor.desktop"},
      {"ORG.GNOME.texteditor", "/usr/share/applications/org.gnome.TextEditor.desktop"},
      {"org.gnome.TextEditor.Desktop", "/usr/share/applications/org.gnome.TextEditor.desktop"},
      {"text EDITOR", "/usr/share/applications/org.gnome.TextEditor.desktop"},
      {" Text Editor\t", "/usr/share/applications/org.gnome.TextEditor.desktop"},
      {"/usr/share/applications/org.gnome.TextEditor.desktop",
       "/usr/share/applications/org.gnome.TextEditor.desktop"},
      // The same entry in another applications folder.
      {"/usr/share/applications/org.gnome.Calendar.desktop",
       "/home/u/.local/share/applications/org.gnome.Calendar.desktop"},
      // A key before a name.
      {"Calendar", "/usr/share/applications/calendar.desktop"},
      {"Agenda", "/usr/share/applications/calendar.desktop"},
      {"chat", "/usr/share/applications/vendor/chat.desktop"},
      {"vendor-chat", "/usr/share/applications/vendor/chat.desktop"},
      {"vendor-chat.desktop", "/usr/share/applications/vendor/chat.desktop"},
      {"ÉDITEUR", "/usr/share/applications/editeur.desktop"},
      // Nothing installed by that name; ".desktop" asks for a key, never a name; a program's path
      // is no entry.
      {"Slack", ""},
      {"Text Editor.desktop", ""},
      {"/usr/bin/org.gnome.TextEditor", ""},
      {"/usr/share/applications/slack.desktop", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    std::optional<os::InstalledApplication> found = resolveApplication(c.entry, kInstalled);
    EXPECT_EQ(found ? found->path : "", c.path) << "\"" << c.entry << "\"";
  }
}

TEST(ApplicationNames, AnEntryAllowsItsApplicationsKeyAndTheKeyItIsWrittenAs) {
  struct Case {
    const char* entry;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"Text Editor", {"org.gnome.texteditor", "text editor"}},
      {"org.gnome.TextEditor.desktop", {"org.gnome.texteditor"}},
      {"vendor-chat", {"chat", "vendor-chat"}},
      // Not installed: a window without an entry may still have the key.
      {"Steam_App_42", {"steam_app_42"}},
      {"GIMP.desktop", {"gimp"}},
      {"/opt/game/Game.x86_64", {"game.x86_64"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(allowedKeys(c.entry, kInstalled), c.keys) << c.entry;
}

// A listed entry reads as the desktop's menus name its application, whichever folder's copy was
// chosen; one the machine does not have reads as its file.
TEST(ApplicationNames, AnEntryIsShownByItsApplicationsName) {
  struct Case {
    const char* entry;
    const char* shown;
  };
  const Case cases[] = {
      {"/usr/share/applications/org.gnome.TextEditor.desktop", "Text Editor"},
      {"/usr/share/applications/org.gnome.Calendar.desktop", "Calendar"},
      {"/usr/share/applications/vendor/chat.desktop", "Chat"},
      {"/opt/apps/debian-xterm.desktop", "debian-xterm"},
      {"/usr/share/applications/slack.desktop", "slack"},
  };
  for (const Case& c : cases) EXPECT_EQ(entryDisplayName(c.entry, kInstalled), c.shown) << c.entry;
}

TEST(ApplicationNames, ARunningApplicationIsKeyedByItsBundleElseItsProgramName) {
  os::RunningApplication entry{.pid = 1,
                               .localizedName = "Text Editor",
                               .bundlePath = "/usr/share/applications/org.gnome.TextEditor.desktop"};
  os::RunningApplication stranger{.pid = 2, .localizedName = "Steam_App_42", .programName = "Steam_App_42"};
  os::RunningApplication desktop{.pid = 3, .localizedName = "Desk"};
  os::RunningApplication unnamed{.pid = 4, .programName = ""};
  os::RunningApplication nameless{.pid = 5, .bundlePath = "/usr/share/applications/debian-xterm.desktop"};
  EXPECT_EQ(runningApplicationKey(entry), "org.gnome.texteditor");
  // Named as the desktop names it: the entry's Name, its file name only when it has none.
  EXPECT_EQ(runningApplicationName(entry), "Text Editor");
  EXPECT_EQ(runningApplicationName(nameless), "debian-xterm");
  EXPECT_EQ(runningApplicationKey(stranger), "steam_app_42");
  EXPECT_EQ(runningApplicationName(stranger), "Steam_App_42");
  EXPECT_EQ(runningApplicationKey(desktop), std::nullopt);
  EXPECT_EQ(runningApplicationKey(unnamed), std::nullopt);
}

}  // namespace
}  // namespace app
