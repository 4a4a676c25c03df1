#pragma once
// A working day at 08:00 (UTC) whose morning routine is already done: nothing shows, and the
// finished, break and quantity screens are driven directly on the main context, as the blocking
// window's controller drives them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/os/calendar.h"
#include "platform/os/value.h"
#include "tests/support/harness.h"

namespace routine_test {

using nlohmann::json;

inline json habitJson(const char* name, int seconds) {
  return json{{"name", name}, {"durationSeconds", seconds}, {"videoUrl", json::array()}};
}

inline json daySettings(json morning, json evening, json breaks) {
  return json{{"morningHabits", std::move(morning)},
              {"eveningHabits", std::move(evening)},
              {"breakActivities", std::move(breaks)},
              {"breakAfterMinutes", 50},
              {"startTime", "07:30"},
              {"shutOffTime", "21:00"}};
}

inline os::Date at(const std::string& local) {
  return *os::DateFormatter("yyyy-MM-dd HH:mm:ss", "UTC", "en_US_POSIX").date(local);
}

class RoutineScreens : public testing::Test {
 public:
  // `before` may store defaults or files before the program starts.
  void start(const json& settings, std::function<void(support::Harness&)> before = {}) {
    support::HarnessOptions o;
    o.start = "2024-01-01 08:00:00";
    o.launch = false;
    h = std::make_unique<support::Harness>(o);
    h->defaults().set(app::kUserdefaultsFirstRun, os::Value::boolean(true));
    h->defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(settings.dump()));
    h->defaults().set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:30:00")));
    if (before) before(*h);
    h->launch();
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  }
  void onMain(const std::function<void()>& fn) {
    h->host().virtualExecutor().runInMain(fn);
    h->host().runUntilIdle();
  }
  app::thirdVc& third() { return *app::thirdVcObj(); }
  app::logQuantityVc& quantity() { return *app::logQuantityVcObj(); }
  app::ViewController& vc() { return *app::mainViewControllerObj(); }
  // Local time now as the statistics file writes it.
  std::string stamp() { return h->now().substr(0, 19); }
  std::vector<std::string> log() const { return h->debugLog(); }
  // Debug-log lines written while `fn` ran on the main context.
  std::vector<std::string> linesDuring(const std::function<void()>& fn) {
    const size_t before = h->debugLog().size();
    onMain(fn);
    std::vector<std::string> all = h->debugLog();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
  }
  bool quantityShowing() {
    auto q = app::logQuantityVcObj();
    return q && q->isViewLoaded() && q->view()->superview() == vc().view().get();
  }

  std::unique_ptr<support::Harness> h;
};

}  // namespace routine_test
