#include "platform/desktop/display.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

struct DisplayCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  bool available;
};

class DisplayCheckTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCheckTest, FindsAUsableDisplay) {
  const DisplayCase& c = GetParam();
  auto check = desktop::checkDisplay(
      [&](const char* name) -> const char* {
        auto it = c.env.find(name);
        return it == c.env.end() ? nullptr : it->second.c_str();
      },
      [&](const std::string& path) { return c.files.count(path) > 0; });
  EXPECT_EQ(check.available, c.available) << c.name;
  EXPECT_EQ(check.reason.empty(), c.available) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCheckTest,
    ::testing::Values(DisplayCase{"nothing set", {}, {}, false},
                      DisplayCase{"local X11", {{"DISPLAY", ":1.0"}}, {"/tmp/.X11-unix/X1"}, true},
                      DisplayCase{"X11 socket missing", {{"DISPLAY", ":1"}}, {}, false},
                      DisplayCase{"remote X11 on trust", {{"DISPLAY", "host:0"}}, {}, true},
                      DisplayCase{"Wayland",
                                  {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/u"}},
                                  {"/run/u/wayland-0"},
                                  true},
                      DisplayCase{"stale Wayland, good X11",
                                  {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
                                  {"/tmp/.X11-unix/X0"},
                                  true},
                      DisplayCase{"offscreen forced",
                                  {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}},
                                  {"/tmp/.X11-unix/X0"},
                                  false},
                      DisplayCase{"xcb forced without X11",
                                  {{"WAYLAND_DISPLAY", "/run/w"}, {"QT_QPA_PLATFORM", "xcb"}},
                                  {"/run/w"},
                                  false},
                      DisplayCase{"empty variables", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, false}),
    [](const ::testing::TestParamInfo<DisplayCase>& param) {
      std::string n = param.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
