#include "platform/os/network.h"

#include "platform/os/host.h"
#include "platform/os/url.h"

namespace os {

void sendHttpRequest(HttpRequest request, HttpCompletion completion) {
  auto url = Url::parse(request.url);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
    // Not a URL we can send to: answered before the call returns, on the caller's thread.
    HttpResult r;
    r.error = "unsupported URL";
    completion(r);
    return;
  }
  Host::current().network().send(std::move(request), std::move(completion));
}

}  // namespace os
