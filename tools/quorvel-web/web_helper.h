#pragma once
// The web helper's side of its channel to the program (platform/desktop/web_channel.h): it makes
// and drives the pages the program asks for and tells it what they do.
//
// Promises:
//  - It says Ready first, or Unavailable with the reason and ends when there is no engine.
//  - Each page is a window of its own. On X11 that window is override-redirect (no window
//    manager ever takes it), mapped off every screen and named to the program by its id in a
//    Window message, for the program to take into its own window; a press in it takes the
//    keyboard, as a browser's page does. Elsewhere the page is drawn nowhere, at the size the
//    program gives it.
//  - A message a page posts reaches the program marked with that page's number, and only then:
//    no page can post for another. A main frame's post names the document it comes from, a
//    sub-frame's its origin, as the engine saw them.
//  - A navigation waits for the program's Decided (up to kDecisionSeconds; then it is refused).
//  - The program's end of the channel closing, or its Quit, closes every page and ends the
//    event loop.
//  Main thread only.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/desktop/web_channel.h"
#include "platform/desktop/web_engine.h"
#include "platform/desktop/web_protocol.h"

namespace desktop {

inline constexpr double kDecisionSeconds = 10;

class WebHelper {
 public:
  // `engine` nullptr: unavailable, for `reason`.
  WebHelper(int channelFd, WebEngine* engine, const std::string& reason, bool embedsWindows);
  ~WebHelper();
  WebHelper(const WebHelper&) = delete;
  WebHelper& operator=(const WebHelper&) = delete;

 private:
  void handle(const nlohmann::json& message);
  void tell(const web::ToProgram& message);
  WebPage* pageOf(int64_t page);
  void take(const web::Quit&);
  void take(const web::Page& m);
  void take(const web::Configure& m);
  void take(const web::Load& m);
  void take(const web::Resize& m);
  void take(const web::Playing& m);
  void take(const web::Evaluate& m);
  void take(const web::Close& m);
  void take(const web::Decided&);
  void makePage(const web::Page& m);
  WebPageEvents eventsFor(int64_t page);
  void end();

  WebChannel channel_;
  WebEngine* engine_;
  bool embeds_;
  std::map<int64_t, std::unique_ptr<WebPage>> pages_;
  int64_t nextQuestion_ = 0;
  std::unique_ptr<QObject> pressWatch_;
};

}  // namespace desktop
