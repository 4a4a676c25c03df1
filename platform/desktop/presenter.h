#pragma once
// Keeps Qt windows in step with the ui model of the running application.
//
// Promises:
//  - refresh() renders every window of the running Application (visible or not, so a window that
//    is hidden goes off screen), stacked by level, and deletes the widgets of windows that are
//    gone; with no application running it deletes them all. Then afterRefresh runs. A refresh
//    that finds the model as last shown changes no widget, so nothing is repainted.
//  - Re-entrant calls (a widget's handler that runs model code ending in a refresh) return at once.
//  Who calls refresh() when is the host's side (the Linux host: desktop/linux/host_loop.h).
//  Make and use on the main thread after a QApplication exists; destroy before the QApplication.
#include <functional>

#include "platform/desktop/renderer.h"

namespace desktop {

class Presenter {
 public:
  Presenter() = default;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void refresh();

  Renderer& renderer() { return renderer_; }
  // Runs at the end of every refresh (the tray icon follows the model there).
  std::function<void()> afterRefresh;

 private:
  Renderer renderer_;
  bool refreshing_ = false;
};

}  // namespace desktop
