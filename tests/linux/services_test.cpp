#include "platform/linux/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

// Records what would be started; refuses the programs it is told to.
class RecordingProcesses : public os::Processes {
 public:
  Result run(const std::string&, const std::vector<std::string>&) override { return {}; }
  bool spawnDetached(const std::string& path, const std::vector<std::string>& arguments) override {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Recorded before the answer is given, so a refused program leaves an entry too; the second
    // test needs this to see both tries.
    spawned.push_back(argv);
    return path != refused;
  }
  std::vector<std::vector<std::string>> spawned;
  std::string refused;
};

class SoundsTest : public ::testing::Test {
 protected:
  SoundsTest() {
    bundle.resourcesPath = env.path("resources");
    // The last name holds a quote, spaces and shell syntax, which must reach the player as one
    // unchanged argument.
    for (const char* file : {"chime.wav", "chime.mp3", "bell.mp3", "it's $(x).wav"})
      touch(bundle.resourcesPath + "/" + file);
  }
  static void touch(const std::string& path) { std::ofstream(path) << "x"; }
  // A player program at a scratch path; `installed` makes it executable.
  std::string player(const std::string& name, bool installed = true) {
    std::string path = env.path(name);
    touch(path);
    fs::permissions(path, installed ? fs::perms::owner_all : fs::perms::owner_read);
    return path;
  }

  testing::TempEnv env;
  os::Bundle bundle;
  RecordingProcesses processes;
};

TEST_F(SoundsTest, FirstInstalledPlayerGetsTheFileAsItsOneArgument) {
  const std::string pa = player("paplay"), pw = player("pw-play"), a = player("aplay");
  // One path has no file behind it, the other a file that can be read but not executed; both must
  // be passed over.
  const std::string missing = env.path("not-installed"), inert = player("inert", false);
  const std::string wav = bundle.resourcesPath + "/chime.wav", mp3 = bundle.resourcesPath + "/bell.mp3";
  using Players = std::vector<BundleSounds::Player>;
  struct Case {
    Players players;
    std::string sound;
    bool played;
    std::vector<std::string> argv;  // empty: nothing started
  };
  const Case cases[] = {
      {{{pa}, {pw}, {a, true}}, "chime", true, {pa, wav}},  // wav is preferred to the mp3 beside it
      {{{missing}, {inert}, {pw}, {a, true}}, "chime", true, {pw, wav}},
      {{{missing}, {a, true}}, "chime", true, {a, wav}},
      {{{missing}, {a, true}}, "bell", false, {}},  // aplay plays wav only
      {{{pa}}, "bell", true, {pa, mp3}},
      {{{pa}}, "it's $(x)", true, {pa, bundle.resourcesPath + "/it's $(x).wav"}},
      {{{pa}}, "silence", false, {}},
      {{{pa}}, "", false, {}},
      {{{pa}}, "../resources/chime", false, {}},
      {{}, "chime", false, {}},
  };
  for (const Case& c : cases) {
    // The recorder is shared by the cases, so launches left from an earlier one would spoil the
    // comparison.
    processes.spawned.clear();
    BundleSounds sounds(bundle, &processes, c.players);
    EXPECT_EQ(sounds.play(c.sound), c.played) << c.sound;
    std::vector<std::vector<std::string>> expected;
    if (!c.argv.empty()) expected.push_back(c.argv);
    EXPECT_EQ(processes.spawned, expected) << c.sound;
  }
}

TEST_F(SoundsTest, PlayerThatCannotStartGivesWayToTheNext) {
  const std::string pa = player("paplay"), pw = player("pw-play");
  processes.refused = pa;
  BundleSounds sounds(bundle, &processes, {{pa}, {pw}});
  EXPECT_TRUE(sounds.play("chime"));
  ASSERT_EQ(processes.spawned.size(), 2u);
  // Entry 0 is the refused paplay, entry 1 the fallback.
  EXPECT_EQ(processes.spawned[1].front(), pw);

  processes.spawned.clear();
  BundleSounds alone(bundle, &processes, {{pa}});
  // With no further player to try, the refusal becomes play's own result.
  EXPECT_FALSE(alone.play("chime"));
}

}  // namespace
}  // namespace linuxhost
