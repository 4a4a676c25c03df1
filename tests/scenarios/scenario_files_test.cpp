// Every tests/scenarios/NAME.json runs through quorvel-sim's library in-process. Its transcript
// must meet the scenario's "expect" list (the tool checks it: exit status 4 with the problems),
// or, for the format's own scenarios, equal NAME.expected.jsonl line by line (as JSON objects);
// a scenario has one of the two. The expected exit status is 3 when an expected "error" line
// ends the run, else 0.
// QUORVEL_UPDATE_SCENARIOS=1 rewrites the existing expected files from the transcripts (review
// the diff); the "expect" lists are written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "app/shell/program.h"
#include "tools/quorvel-sim/runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Line {
  std::size_t number;  // 1-based
  std::string text;
  json value;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Non-empty lines parsed as JSON; a line that does not parse is a failure.
std::vector<Line> jsonLines(const std::string& text, const std::string& what) {
  std::vector<Line> out;
  std::istringstream in(text);
  std::string line;
  for (std::size_t n = 1; std::getline(in, line); ++n) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded()) {
      ADD_FAILURE() << what << " line " << n << " is not JSON: " << line;
      continue;
    }
    out.push_back(Line{n, line, std::move(value)});
  }
  return out;
}

// The expected lines the transcript lacks and the transcript's lines not expected, in order
// (a longest common subsequence between the two).
std::string differences(const std::vector<Line>& expected, const std::vector<Line>& actual) {
  std::size_t head = 0;
  while (head < expected.size() && head < actual.size() && expected[head].value == actual[head].value) ++head;
  std::size_t tail = 0;
  while (tail < expected.size() - head && tail < actual.size() - head &&
         expected[expected.size() - 1 - tail].value == actual[actual.size() - 1 - tail].value)
    ++tail;
  std::size_t n = expected.size() - head - tail, m = actual.size() - head - tail;
  std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      lcs[i][j] = expected[head + i].value == actual[head + j].value ? lcs[i + 1][j + 1] + 1
                                                                     : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::ostringstream out;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[head + i].value == actual[head + j].value) {
      ++i;
      ++j;
    } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
      out << "  extra   (transcript line " << actual[head + j].number << "): " << actual[head + j].text
          << "\n";
      ++j;
    } else {
      out << "  missing (expected line " << expected[head + i].number << "): " << expected[head + i].text
          << "\n";
      ++i;
    }
  }
  return out.str();
}

std::vector<std::string> scenarioNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(QUORVEL_SCENARIOS_DIR, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ScenarioFile : public testing::TestWithParam<std::string> {};

bool namesAnError(const json& expect) {
  for (const json& entry : expect)
    if (entry.contains("line") && entry["line"].value("event", "") == "error") return true;
  return false;
}

TEST_P(ScenarioFile, TranscriptMeetsWhatTheScenarioChecks) {
  fs::path dir = QUORVEL_SCENARIOS_DIR;
  fs::path scenario = dir / (GetParam() + ".json");
  fs::path expectedPath = dir / (GetParam() + ".expected.jsonl");
  json document = json::parse(readFile(scenario), nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << scenario << " is not JSON";
  const json* expect = document.contains("expect") ? &document["expect"] : nullptr;

  std::ostringstream out, err;
  simtool::RunOptions options;
  options.stateProbe = app::screenState;
  int status = simtool::runScenarioFile(scenario.string(), out, err, std::move(options));
  std::vector<Line> actual = jsonLines(out.str(), "transcript");

  bool hasGolden = fs::exists(expectedPath);
  if (const char* update = std::getenv("QUORVEL_UPDATE_SCENARIOS");
      update && std::string(update) == "1" && hasGolden) {
    std::ofstream(expectedPath, std::ios::binary) << out.str();
    GTEST_SKIP() << "rewrote " << expectedPath;
  }
  ASSERT_TRUE(hasGolden || expect) << GetParam() << " has neither an \"expect\" list nor "
                                   << expectedPath.filename().string() << "; the transcript was:\n"
                                   << out.str();
  // A whole transcript beside the list would pin every incidental line the list leaves out.
  EXPECT_FALSE(hasGolden && expect) << GetParam() << " has both an \"expect\" list and "
                                    << expectedPath.filename().string() << ": the list says what it checks";

  bool endsInError = expect && namesAnError(*expect);
  if (hasGolden) {
    std::vector<Line> expected = jsonLines(readFile(expectedPath), expectedPath.filename().string());
    endsInError = endsInError || (!expected.empty() && expected.back().value.value("event", "") == "error");
    std::string diff = differences(expected, actual);
    EXPECT_TRUE(diff.empty()) << GetParam() << ": the transcript differs from "
                              << expectedPath.filename().string() << ":\n"
                              << diff;
  }
  EXPECT_EQ(status, endsInError ? simtool::kExitStepFailed : simtool::kExitOk)
      << GetParam() << ": " << err.str();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioFile, testing::ValuesIn(scenarioNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// What a transcript cannot show: the 5-second password check runs until the sleep and has stopped
// once it cleared the password after the wake.
TEST(ScenarioSleep, ThePasswordCheckStopsOnceItClearedAfterTheWake) {
  json document =
      json::parse(readFile(fs::path(QUORVEL_SCENARIOS_DIR) / "password_reset_deadline_passes_asleep.json"));
  struct Case {
    std::size_t steps;
    std::size_t checks;
  };
  for (const Case& c : {Case{1, 1}, Case{document["steps"].size(), 0}}) {
    json cut = document;
    cut["steps"].erase(cut["steps"].begin() + static_cast<std::ptrdiff_t>(c.steps), cut["steps"].end());
    cut.erase("expect");
    std::string why;
    std::optional<simtool::Scenario> scenario = simtool::parseScenarioText(cut.dump(), &why);
    ASSERT_TRUE(scenario) << why;
    std::ostringstream out;
    simtool::Runner runner(std::move(*scenario), out);
    ASSERT_EQ(runner.run(), simtool::kExitOk) << out.str();
    EXPECT_EQ(runner.host().virtualExecutor().liveTimerCount(app::kClearPasswordTimerLabel), c.checks)
        << "after " << c.steps << " step(s)";
  }
}

}  // namespace
