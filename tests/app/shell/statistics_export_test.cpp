// The statistics export on the simulated machine: the folder panel, a byte-for-byte copy that a
// second export replaces, the statistics file's own folder refused with a message, and failures
// printed only. The tests call the row's operation; the menu's scenarios click the row.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shell/AppDelegate.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

// Compared whole with the alert's message, including the space at the join if the text is ever
// split over two literals.
constexpr const char* kSameFolder =
    "Your statistics are already in this folder, so nothing was exported. Choose another folder.";

// Every test starts from the same launch and a statistics file with one known row, so results can
// be compared byte for byte.
class StatisticsExportTest : public support::DayOfUseTest {
 protected:
  void SetUp() override {
    launchUsedBefore({.start = "2024-01-01 12:00:00"},
                     support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                          json::array({support::habitJson("Walk", 30)})),
                     "2024-01-01 07:30:00");
    // A fatal failure here keeps the test body from running, so no test works on a statistics file
    // of unknown content.
    ASSERT_TRUE(h->writeFile(h->statisticsPath(), statistics("morning routine,a\n")));
  }
  // Adds the line break after the header only; `rows` brings its own. "morning routine,a\n" thus
  // gives two complete lines.
  static std::string statistics(const std::string& rows) {
    return std::string(app::kStatisticsCsvHeader) + "\n" + rows;
  }
  std::string home() const { return h->host().folders().home; }
  // The menu row's operation with the panel answered by `folder` (nullopt: Cancel).
  void exportTo(std::optional<std::string> folder) {
    // The answer is queued before the operation opens the panel. The optional is spelled out
    // because a bare vector and nullopt have no common type for the conditional.
    h->host().queuePanelAnswer(folder ? std::optional<std::vector<std::string>>({*folder}) : std::nullopt);
    onMain([] { app::appdelegate()->menuItem_ExportStatistics(); });
  }
  std::optional<std::string> contents(const std::string& path) { return h->host().files().contents(path); }
  // Every entry, hidden ones too: no temporary file may be left behind.
  std::vector<std::string> entries(const std::string& folder) {
    // A folder that cannot be listed gives "?", which differs from the expected lists instead of
    // passing for an empty folder.
    return h->host().files().contentsOfDirectory(folder, false).value_or(std::vector<std::string>{"?"});
  }
  std::vector<std::string> printed(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& line : h->console())
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }
};

// Both panels are cancelled, as just their options matter. The text set between them shows up in
// the second, so the prompt is looked up at each export and not kept from the first.
TEST_F(StatisticsExportTest, ThePanelChoosesOneFolderUnderTheExportPrompt) {
  exportTo(std::nullopt);
  app::configjson["common"] = {{"buttonExportText", "Save here"}};
  exportTo(std::nullopt);
  auto panels = h->events("panel");
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0]["prompt"], "Export");
  EXPECT_EQ(panels[0]["files"], false);
  EXPECT_EQ(panels[0]["folders"], true);
  EXPECT_EQ(panels[0]["multiple"], false);
  EXPECT_EQ(panels[1]["prompt"], "Save here");
}

TEST_F(StatisticsExportTest, ASecondExportReplacesTheFirstWithTheCurrentFile) {
  const std::string folder = home() + "/Exports";
  ASSERT_TRUE(h->host().files().createDirectory(folder));
  exportTo(folder);
  EXPECT_EQ(contents(folder + "/qvrlStats.csv"), statistics("morning routine,a\n"));

  // The second row holds a quoted field with a comma and doubled quotes, b,"c" once decoded. An
  // export that parsed and rewrote the rows could change it; a plain copy cannot.
  ASSERT_TRUE(h->writeFile(h->statisticsPath(), statistics("morning routine,a\nbreak,\"b,\"\"c\"\"\"\n")));
  exportTo(folder);
  EXPECT_EQ(contents(folder + "/qvrlStats.csv"), statistics("morning routine,a\nbreak,\"b,\"\"c\"\"\"\n"));
  // One entry means the second export took over the same name and left nothing beside it.
  EXPECT_EQ(entries(folder), std::vector<std::string>{"qvrlStats.csv"});
  EXPECT_TRUE(h->events("alert").empty());
  EXPECT_EQ(contents(h->statisticsPath()), statistics("morning routine,a\nbreak,\"b,\"\"c\"\"\"\n"));
}

TEST_F(StatisticsExportTest, TheStatisticsFilesOwnFolderIsRefusedHoweverItIsNamed) {
  const std::string own = h->appSupportFolder();
  std::filesystem::create_symlink(own, home() + "/StatsLink");
  const std::vector<std::string> entriesBefore = entries(own);
  // Four spellings of one folder: plain, with a trailing slash, with a dot, and through a symbolic
  // link. Comparing the path texts would recognise just the first.
  for (const std::string& folder : {own, own + "/", own + "/.", home() + "/StatsLink"}) {
    SCOPED_TRACE(folder);
    h->answerNextAlert(0);
    exportTo(folder);
    auto alerts = h->events("alert");
    // Alerts add up over the rounds, so the newest is read with back(), which needs a list that is
    // not empty.
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()["message"], kSameFolder);
    EXPECT_EQ(alerts.back()["buttons"], json::array({"OK"}));
    // The source and the target would be the same file here, so this checks that the refusal comes
    // before anything is removed or overwritten.
    EXPECT_EQ(contents(h->statisticsPath()), statistics("morning routine,a\n"));
    EXPECT_EQ(entries(own), entriesBefore);
  }
  EXPECT_EQ(h->events("alert").size(), 4u);
}

TEST_F(StatisticsExportTest, CancelLeavesTheFolderUntouched) {
  const std::string folder = home() + "/Exports";
  ASSERT_TRUE(h->writeFile(folder + "/qvrlStats.csv", "an older copy"));
  exportTo(std::nullopt);
  EXPECT_EQ(contents(folder + "/qvrlStats.csv"), "an older copy");
  // The recorded answer confirms that the panel was really cancelled, and not that the export
  // failed for another reason.
  const auto answers = h->events("panelAnswer");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["cancel"], true);
  EXPECT_FALSE(answers[0].contains("paths"));
}

TEST_F(StatisticsExportTest, FailuresArePrintedAndLeaveWhatWasThere) {
  const std::string file = home() + "/notes.txt";
  ASSERT_TRUE(h->writeFile(file, "notes"));
  struct Case {
    const char* what;
    std::string folder;
    bool removeSource;
  };
  // The rounds share one launch and the last one deletes the statistics file, so it must stay
  // last: the earlier cases need a source that exists.
  const Case cases[] = {
      {"a folder that does not exist", home() + "/Missing", false},
      {"a file in place of a folder", file, false},
      {"no statistics file", home(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.removeSource) {
      ASSERT_TRUE(h->host().files().removeItem(h->statisticsPath()));
    }
    // The console keeps growing, so each round compares with its own starting size and expects
    // exactly one more line.
    const size_t before = h->console().size();
    exportTo(c.folder);
    EXPECT_EQ(h->console().size(), before + 1) << "one line says what failed";
    EXPECT_TRUE(h->events("alert").empty());
  }
  EXPECT_EQ(contents(file), "notes");
  EXPECT_FALSE(h->host().files().fileExists(home() + "/Missing"));
  EXPECT_FALSE(h->host().files().fileExists(home() + "/qvrlStats.csv"));
  // At least one line per case names the exported file; a line without it would meet the count
  // above but fail here.
  EXPECT_TRUE(printed("qvrlStats.csv").size() >= 3u);
}

}  // namespace
