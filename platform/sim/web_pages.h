#pragma once
// The pages of the simulated machine's web views. Every web view in a window the program shows
// (hidden or not) gets a page engine of its own once that window or one of its screens appears.
//
// Promises:
//  - A load the engine has not seen yet (the view's loadCount moved) commits and finishes on the
//    main queue: pageDidCommit then pageDidFinish with the view's address, when the view has not
//    loaded again meanwhile. An http or https address fails instead (pageDidFail), as on a
//    desktop: with no GET route (kNoRouteError: the machine is offline), or a route that ends in
//    an error (that error) or an HTTP status of 400 or more ("HTTP <status>"). The engine
//    looks when it is attached, at each load of the view, before each script and before each
//    post or navigation of the page.
//  - A script is recorded as a "script" event (`view`: the view's identifier, `url`: the
//    committed address, `script`, and `result` or `error`). Its answer is the first scenario
//    answer whose `startsWith` begins the script, else an empty result (`result` null); `done`
//    runs on the main queue, never inside the call.
//  - post(): the page posts a script message (recorded as "pagePost": view, name, frameUrl,
//    isMainFrame); the frame's address is the committed one unless given.
//  - navigate(): the page asks to leave for an address (recorded as "navigation": view, url,
//    isMainFrame, policy); an allowed main-frame one commits and finishes at once, or fails as a
//    load would.
//  - clear() detaches every engine; the host calls it when a program instance ends.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
class WebView;
}  // namespace ui

namespace sim {

class SimHost;

struct ScriptAnswer {
  std::string startsWith;
  std::optional<nlohmann::json> result;  // none: an empty result
  std::optional<std::string> error;      // set: the script fails with it
};

struct PagePost {
  std::string name;
  nlohmann::json body;
  std::optional<std::string> frameUrl;  // none: the page's committed address
  bool isMainFrame = true;
};

struct PageNavigation {
  std::string url;
  bool isMainFrame = true;
  bool userInitiated = true;
};

class WebPages {
 public:
  explicit WebPages(SimHost& host);
  ~WebPages();
  WebPages(const WebPages&) = delete;
  WebPages& operator=(const WebPages&) = delete;

  // Attaches an engine to every web view in the tree below `root` that has none of these.
  void attach(ui::View& root);
  void setAnswers(std::vector<ScriptAnswer> answers) { answers_ = std::move(answers); }
  // On the main context; "" when done, else why not.
  std::string post(ui::WebView& view, const PagePost& message);
  std::string navigate(ui::WebView& view, const PageNavigation& action);
  void clear();

 private:
  class Page;
  Page& pageOf(ui::WebView& view);
  SimHost& host_;
  std::vector<ScriptAnswer> answers_;
  std::map<ui::WebView*, std::unique_ptr<Page>> pages_;
};

}  // namespace sim
