/*
 * Writes defaults through one LinuxHost, ends it and reads them back through a second, so what the
 * second sees must come from the plist file the first left behind. The inner block in each test
 * matters: the first host has to be gone before the second is made, as after a real restart. Both
 * find the same file through the environment the fixture's TempEnv holds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/linux/linux_host.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

class DefaultsFileTest : public ::testing::Test {
 protected:
  testing::TempEnv env;
};

TEST_F(DefaultsFileTest, EveryKindSurvivesARestartWithItsKind) {
  // A config folder that does not exist yet: the host makes it.
  env.set("XDG_CONFIG_HOME", env.path("fresh/config"));
  // True, 1, 1.0 and "1" differ in little but kind, so a format that blurs them fails here. The
  // data's length of 3 is given because a C string would end at its leading NUL.
  const std::vector<std::pair<std::string, os::Value>> stored = {
      {"bool", os::Value::boolean(true)},
      {"falseBool", os::Value::boolean(false)},
      {"int", os::Value::integer(1)},
      {"real", os::Value::real(1.0)},
      {"string", os::Value::string("1")},
      {"date", os::Value::date(os::Date::fromSeconds(1700000000.123456))},
      {"data", os::Value::data(std::string("\0\x01\xff", 3))},
      {"array", os::Value::array({os::Value::integer(1), os::Value::string("x")})},
      {"dict", os::Value::dict({{"a", os::Value::boolean(false)}, {"b", os::Value::real(2.5)}})},
  };
  std::string path;
  {
    LinuxHost first("");
    path = first.defaultsPath();
    for (const auto& [key, value] : stored) first.defaults().set(key, value);
  }
  EXPECT_EQ(path, env.path("fresh/config") + "/quorvel/app.quorvel.Quorvel.plist");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));

  LinuxHost second("");
  auto& d = second.defaults();
  for (const auto& [key, value] : stored) {
    auto back = d.object(key);
    ASSERT_TRUE(back) << key;
    // Checked apart from equality, so the test does not rest on how == treats kinds.
    EXPECT_EQ(back->kind(), value.kind()) << key;
    EXPECT_EQ(*back, value) << key;
  }
  // Typed reads stay strict after the round trip.
  EXPECT_FALSE(d.boolean("int"));
  EXPECT_FALSE(d.integer("bool"));
  EXPECT_FALSE(d.real("int"));
  EXPECT_EQ(d.date("date")->secondsSince1970, 1700000000.123456);
}

TEST_F(DefaultsFileTest, RemovalsSurviveARestart) {
  {
    LinuxHost first("");
    first.defaults().set("kept", os::Value::integer(5));
    first.defaults().set("dropped", os::Value::integer(6));
    first.defaults().remove("dropped");
  }
  LinuxHost second("");
  EXPECT_EQ(second.defaults().integer("kept"), 5);
  EXPECT_FALSE(second.defaults().has("dropped"));
}

}  // namespace
}  // namespace linuxhost
