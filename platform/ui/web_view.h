#pragma once
// Web views: a page shown by address. The model renders nothing; it keeps the address of the
// last request loaded (url()) for a renderer (the desktop presenter) to show.
//
// Promises:
//  - load(request) takes any address as it stands (no check, no repair): the view shows that
//    page until the next load. Visibility is the caller's (setHidden), never changed by a load.
//  - Playback: a loaded page plays its media until another page replaces it; "about:blank" (and
//    an empty address) plays nothing, so loading it stops playback.
//  - Main queue only.
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace ui {

struct UrlRequest {
  // The protocol's own caching rules.
  enum class CachePolicy { useProtocolCachePolicy = 0, reloadIgnoringLocalCacheData = 1 };

  std::string url;
  CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
  double timeoutInterval = 60;
};

inline constexpr const char* kBlankPageAddress = "about:blank";

class WebView : public View {
 public:
  using View::View;
  static std::shared_ptr<WebView> make(Rect frame = {}) { return std::make_shared<WebView>(frame); }

  void load(UrlRequest request);
  void load(std::string url) { load(UrlRequest{std::move(url)}); }

  // The address of the page shown ("" before the first load).
  const std::string& url() const { return request_.url; }
  const UrlRequest& request() const { return request_; }
  // Loads so far (a reload of the same address counts).
  int loadCount() const { return loads_; }
  // Whether the page shown may be playing media.
  bool isPlaying() const;

  // Media may start without a user gesture.
  bool mediaPlaysWithoutUserAction = true;

 private:
  UrlRequest request_;
  int loads_ = 0;
};

}  // namespace ui
