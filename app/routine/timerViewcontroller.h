#pragma once
// The habit and activity timer screen (scene "timerViewcontroller"); its root view is named
// "timerViewcontroller". `timer` is the running one-second count-down (or none); `webView` shows
// the activity's video.
#include <memory>
#include <string>

#include "platform/os/runloop.h"
#include "platform/ui/controller.h"

namespace app {

class timerViewcontroller : public ui::ViewController {
 public:
  void loadView() override;

  os::TimerRef timer;
  std::shared_ptr<ui::View> webView;
  // The address the web view shows.
  std::string webViewUrl;

  // Loads "about:blank", which stops playback.
  void loadBlankUrl();
};

}  // namespace app
