/*
 * Ties the abort's count to its two outcomes: a count that runs out opens the reason screen, while
 * the button backs out.
 */
#include "app/leaving/abortingCountDownVc.h"

#include "app/leaving/abort_road.h"

namespace app {

abortingCountDownVc::abortingCountDownVc()
    : countDownScreen(
          "abortingCountDownVc",
          {.section = "abortInfo",
           .titleKey = "abortingTitle",
           .title = "Aborting..",
           .infoKey = "abortingCountDownInfo",
           .subTitle = "Are you sure you want to give up on your habits? Please take 10 seconds to "
                       "reflect on whether you are serious about aborting.",
           .cancelKey = "buttonAbortCancelText"}) {}

void abortingCountDownVc::startTimer() {
  countDownFrom(kAbortCountDownSeconds, [] { showAbortScreen(AbortScreen::reason); });
}

void abortingCountDownVc::btnCancelAbortClicked(void*) {
  // Raises the count's generation, so an end already posted by the last tick cannot open the
  // reason screen after the cancel.
  countDown.stop();
  cancelAbort();
}

}  // namespace app
