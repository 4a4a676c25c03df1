#pragma once
// What a person who has used the program before has stored: the welcome behind them, no offers
// chosen on top of their screens.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "platform/os/date.h"
#include "platform/os/defaults.h"
#include "platform/os/value.h"

namespace linuxhost::testing {

// `settings` as their settings document, the morning routine last shown `shownAgo` seconds ago,
// `more` stored beside; into the defaults file of the configuration folder `config`.
inline void storeReturningUser(const std::string& config, const std::string& settings, time_t shownAgo,
                               std::map<std::string, os::Value> more = {}) {
  std::filesystem::create_directories(config + "/quorvel");
  more.insert({{"kUserdefaultsFirstRun", os::Value::boolean(true)},
               {"kUserdefaultsIsAppEnabled", os::Value::boolean(true)},
               {"kUserdefaultsPromptToRememberHabit", os::Value::boolean(false)},
               {"kUserdefaultsPomodoroModeEnabled", os::Value::boolean(false)},
               {"UserdefaultsLastHabitShowDate",
                os::Value::date(os::Date::fromSeconds(double(time(nullptr) - shownAgo)))},
               {"kUserdefaultsSelectedJson", os::Value::string(settings)}});
  ASSERT_TRUE(os::PlistFileDefaultsStore(config + "/quorvel/app.quorvel.Quorvel.plist").save(more));
}

}  // namespace linuxhost::testing
