#include "platform/ui/web_view.h"

#include <utility>

#include "platform/os/runloop.h"

namespace ui {

void WebView::load(UrlRequest request) {
  os::assertMainThread("WebView::load");
  request_ = std::move(request);
  ++loads_;
}

bool WebView::isPlaying() const { return !request_.url.empty() && request_.url != kBlankPageAddress; }

}  // namespace ui
