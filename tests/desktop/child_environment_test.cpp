/*
 * Runs the `env` command as a child through spawnLogged and reads back from its log which
 * variables it was given. The parent's environment is changed only around the spawn: old values
 * are saved, test values set, the child started, and the old ones put back. The assertions on the
 * child come after that, so a failure there leaves nothing changed for later tests.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/window_manager.h"

namespace desktoptest {
namespace {

// A child started from a desktop terminal, or after a test that set Qt's platform in this
// process, runs on the display and platform it is given, not on the inherited ones.
TEST(ChildEnvironment, TheGivenVariablesReplaceTheInheritedOnes) {
  const std::map<std::string, std::string> parent{
      {"DISPLAY", ":77"}, {"QT_QPA_PLATFORM", "offscreen"}, {"QUORVEL_TEST_INHERITED", "kept"}};
  std::map<std::string, std::optional<std::string>> before;
  for (const auto& [name, value] : parent) {
    const char* old = std::getenv(name.c_str());
    // An unset variable is kept apart from an empty one, so that it is unset again and not left as
    // "".
    before[name] = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string log = dir.filePath("env.txt").toStdString();
  const pid_t child = spawnLogged({"env"}, {"DISPLAY=:5", "QT_QPA_PLATFORM=xcb"}, log);
  for (const auto& [name, value] : before) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileText(log);

  // Collects every value per name, so a variable passed twice, inherited and given, would show as
  // two entries and fail.
  std::map<std::string, std::vector<std::string>> seen;
  std::istringstream lines(fileText(log));
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos)
      seen[line.substr(0, eq)].push_back(line.substr(eq + 1));
  EXPECT_EQ(seen["DISPLAY"], std::vector<std::string>{":5"});
  EXPECT_EQ(seen["QT_QPA_PLATFORM"], std::vector<std::string>{"xcb"});
  EXPECT_EQ(seen["QUORVEL_TEST_INHERITED"], std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace desktoptest
