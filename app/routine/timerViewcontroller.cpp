#include "app/routine/timerViewcontroller.h"

#include <memory>

namespace app {

void timerViewcontroller::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("timerViewcontroller");
  webView = ui::View::make(ui::Rect(0, 0, 480, 270));
  webView->setIdentifier("webView");
  webView->setHidden(true);
  root->addSubview(webView);
  setView(std::move(root));
}

void timerViewcontroller::loadBlankUrl() { webViewUrl = "about:blank"; }

}  // namespace app
