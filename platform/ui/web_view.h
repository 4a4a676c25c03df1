#pragma once
// Web views: a page shown by address. The model renders nothing; it keeps the address of the
// last request loaded (url()) for a renderer (the desktop presenter, the simulated machine) to
// show, and the page's side of the conversation goes through a WebPageEngine the renderer
// attaches.
//
// Promises:
//  - load(request) takes any address as it stands (no check, no repair): the view shows that
//    page until the next load. Visibility is the caller's (setHidden), never changed by a load.
//  - Playback: a loaded page plays its media until another page replaces it; "about:blank" (and
//    an empty address) plays nothing, so loading it stops playback.
//  - Script messages: a page posts with window.webkit.messageHandlers.NAME.postMessage(body);
//    the engine hands each to receiveScriptMessage(), which calls the handler added under NAME
//    (none: dropped), a post whose body it could not read too (`unreadable` says why), so the
//    page's owner can answer it. Handlers are the view's until removed.
//  - evaluateJavaScript(): `done` runs once, on the main queue, never inside the call; with no
//    engine attached it gets the error kNoPageError.
//  - Navigation: the engine asks decideNavigation() before it leaves the page shown (the main
//    frame or a sub-frame); without a decider every navigation is allowed. pageDidFinish() and
//    pageDidFail() are the engine's reports; committedUrl() is the main frame's address after the
//    last commit ("" before one).
//  - pageDidStop() is the engine's report that the page it showed has gone (its process ended):
//    pageStopped() holds until the next load, which shows the page afresh.
//  - Main queue only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/value.h"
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
inline constexpr const char* kNoPageError = "no page is loaded";

// One postMessage of the page.
struct ScriptMessage {
  std::string name;
  // The posted value as JSON gives it (a posted string stays a string).
  os::Value body;
  // The address of the frame that posted, and whether it is the main frame.
  std::string frameUrl;
  bool isMainFrame = true;
  // Set when the engine could not read what was posted (the body is then null): why.
  std::string unreadable;
};

struct NavigationAction {
  std::string url;
  bool isMainFrame = true;
  // A link the person followed, not a script's or a redirect's. Only the simulated machine's pages
  // tell it (the desktop's engine does not: nothing decides by it).
  bool userInitiated = false;
};

enum class NavigationPolicy { allow, cancel };

// The result of a script: its value as JSON gives it, or an error text.
struct ScriptResult {
  std::optional<os::Value> value;
  std::string error;
  bool ok() const { return error.empty(); }
};

class WebView;

// The renderer's engine for one view: it shows the pages the view loads and runs their scripts.
class WebPageEngine {
 public:
  virtual ~WebPageEngine() = default;
  // Runs `script` in the page's main frame; `done` on the main queue, once.
  virtual void evaluate(const std::string& script, std::function<void(ScriptResult)> done) = 0;
  // The view has taken a new request (inside load(); the engine answers later, if at all).
  virtual void viewDidLoad() {}
};

class WebView : public View {
 public:
  using View::View;
  ~WebView() override;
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
  // Whether the page may read local files (file: addresses and their sub-resources).
  bool allowsFileAccess = false;

  // Script messages under `name` go to `handler`; a second add under a name replaces the first.
  void addScriptMessageHandler(const std::string& name, std::function<void(const ScriptMessage&)> handler);
  void removeScriptMessageHandler(const std::string& name);
  std::vector<std::string> scriptMessageHandlerNames() const;
  void evaluateJavaScript(const std::string& script, std::function<void(ScriptResult)> done);

  std::function<NavigationPolicy(const NavigationAction&)> navigationDecider;
  std::function<void(const std::string& url)> didFinishNavigation;
  std::function<void(const std::string& url, const std::string& error)> didFailNavigation;

  // The engine's side.
  void attachEngine(WebPageEngine* engine) { engine_ = engine; }
  void detachEngine(WebPageEngine* engine) {
    if (engine_ == engine) engine_ = nullptr;
  }
  WebPageEngine* engine() const { return engine_; }
  void receiveScriptMessage(const ScriptMessage& message);
  NavigationPolicy decideNavigation(const NavigationAction& action) const;
  void pageDidCommit(const std::string& url) { committedUrl_ = url; }
  void pageDidFinish(const std::string& url);
  void pageDidFail(const std::string& url, const std::string& error);
  const std::string& committedUrl() const { return committedUrl_; }
  void pageDidStop() { stopped_ = true; }
  bool pageStopped() const { return stopped_; }

 private:
  UrlRequest request_;
  int loads_ = 0;
  std::map<std::string, std::function<void(const ScriptMessage&)>> handlers_;
  WebPageEngine* engine_ = nullptr;
  std::string committedUrl_;
  bool stopped_ = false;
};

}  // namespace ui
