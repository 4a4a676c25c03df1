#pragma once
// A working day at 08:00 (UTC) whose morning routine is already done: nothing shows, and the
// finished, break and quantity screens are driven directly on the main context, as the blocking
// window's controller drives them.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "tests/support/day.h"

namespace routine_test {

using nlohmann::json;

class RoutineScreens : public support::DayOfUseTest {
 public:
  // `before` may store defaults or files before the program starts.
  void start(const json& settings, std::function<void(support::Harness&)> before = {}) {
    launchUsedBefore({}, settings, "2024-01-01 07:30:00", before);
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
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
};

}  // namespace routine_test
