// The checks of a typed web-site entry and the desktop entries chosen as allowed applications.
#include "app/preferences/web_site_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/preferences/application_entries.h"

namespace {

using app::WebSiteEntryProblem;

TEST(WebSiteEntry, RefusesOnlyAsterisksAndDuplicatesLowerCased) {
  struct Case {
    std::vector<std::string> list;
    std::string entry;
    // The index in the list of the entry being edited, or nothing when a new one is added.
    std::optional<size_t> edited;
    WebSiteEntryProblem expected;
  };
  // Entries are compared with case ignored but spaces kept, so "news " is no duplicate of "news".
  // An edited entry is not compared with itself: "NEWS" may replace "news" at index 0, while
  // "Sport" at index 0 still meets "sport" at index 1.
  const std::vector<Case> cases = {
      {{}, "*", std::nullopt, WebSiteEntryProblem::onlyAsterisks},
      {{}, "***", std::nullopt, WebSiteEntryProblem::onlyAsterisks},
      {{"news"}, "*", std::nullopt, WebSiteEntryProblem::onlyAsterisks},
      {{}, "*news*", std::nullopt, WebSiteEntryProblem::none},
      {{"news"}, "NEWS", std::nullopt, WebSiteEntryProblem::duplicate},
      {{"news"}, "News", std::nullopt, WebSiteEntryProblem::duplicate},
      {{"news"}, "news ", std::nullopt, WebSiteEntryProblem::none},
      {{"news"}, "NEWS", 0, WebSiteEntryProblem::none},  // editing it, case changed
      {{"news", "sport"}, "Sport", 0, WebSiteEntryProblem::duplicate},
      {{}, "https://example.com/a", std::nullopt, WebSiteEntryProblem::none},
      {{}, " ", std::nullopt, WebSiteEntryProblem::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::checkWebSiteEntry(c.list, c.entry, c.edited), c.expected) << c.entry;
}

TEST(WebSiteEntry, DuplicateMessageNamesTheTypedEntry) {
  EXPECT_EQ(app::webSiteDuplicateMessage("<APPNAME> already exists in the list.", "NEWS"),
            "NEWS already exists in the list.");
  // Each placeholder in the message is replaced, and a message without one comes back unchanged.
  EXPECT_EQ(app::webSiteDuplicateMessage("<APPNAME> / <APPNAME>", "a"), "a / a");
  EXPECT_EQ(app::webSiteDuplicateMessage("Already there.", "a"), "Already there.");
}

TEST(AllowedApplications, OneKeyCountsOnceWhateverTheFolder) {
  std::vector<std::string> list = {"/usr/share/applications/firefox-esr.desktop"};
  // The key is the file name without its folder, in lower case, so Firefox-ESR.desktop repeats the
  // listed firefox-esr.desktop. The result tells that something was left out; the rest of the
  // choice, here gimp, is still added.
  const bool duplicate = app::addApplications(list, {"/home/me/.local/share/applications/Firefox-ESR.desktop",
                                                     "/usr/share/applications/gimp.desktop"});
  EXPECT_TRUE(duplicate);
  EXPECT_EQ(list, (std::vector<std::string>{"/usr/share/applications/firefox-esr.desktop",
                                            "/usr/share/applications/gimp.desktop"}));

  // Chosen together and neither listed before: both stay.
  std::vector<std::string> empty;
  // New paths are compared with the list as it was before the call, not with each other.
  EXPECT_FALSE(app::addApplications(empty, {"/a/gimp.desktop", "/b/gimp.desktop"}));
  EXPECT_EQ(empty.size(), 2u);
}

TEST(AllowedApplications, IconNameComesFromTheMainGroup) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // Spaces around the key and value and a carriage return at the line's end are dropped. A
  // translated key such as Icon[de], a key in another group and an empty value all count as no
  // icon.
  const std::vector<Case> cases = {
      {"[Desktop Entry]\nName=Firefox\nIcon=firefox-esr\n", "firefox-esr"},
      {"[Desktop Entry]\nIcon = /opt/app/icon.png \n", "/opt/app/icon.png"},
      {"[Desktop Entry]\nIcon[de]=x\nName=A\n", std::nullopt},
      {"[Desktop Action new]\nIcon=other\n[Desktop Entry]\nName=A\n", std::nullopt},
      {"[Desktop Entry]\nIcon=\n", std::nullopt},
      {"# Icon=commented\n[Desktop Entry]\r\nIcon=gimp\r\n", "gimp"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::desktopEntryIconName(c.text), c.expected) << c.text;
}

}  // namespace
