// The web helper's messages: every record of either direction reads back as it was written, and
// only as its own direction's; what a garbled peer sends reads as the records' defaults.
#include "platform/desktop/web_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

namespace web = desktop::web;
using nlohmann::json;

// Every record of each direction, with members unlike their defaults.
std::vector<web::ToHelper> asked() {
  return {web::Page{1, 320, 200},
          web::Configure{2, true, false, {"setting_saved", "closed"}},
          web::Load{3, "https://example.com/a?b#c", true},
          web::Resize{4, 640, 480},
          web::Playing{5, true},
          web::Evaluate{6, 7, "document.title"},
          web::Close{8},
          web::Quit{},
          web::Decided{9, true}};
}

std::vector<web::ToProgram> told() {
  return {web::Ready{},
          web::Unavailable{"no engine"},
          web::Window{1, 0x2a00007},
          web::Committed{2, "http://127.0.0.1:9/"},
          web::Finished{3, "http://127.0.0.1:9/done"},
          web::Failed{4, "http://127.0.0.1:9/gone", "connection refused"},
          web::Decide{5, 6, "http://127.0.0.1:9/next", true},
          web::Message{7, "setting_saved", "{\"a\": [1, \"\\u00e9\"]}", "http://127.0.0.1:9", true},
          web::Evaluated{8, 9, "\"text\""},
          web::Evaluated{8, 10, std::nullopt}};
}

TEST(WebProtocol, EveryRecordReadsBackAsWrittenAndOnlyAsItsOwnDirections) {
  for (const web::ToHelper& record : asked()) {
    const json written = web::write(record);
    SCOPED_TRACE(written.dump());
    EXPECT_EQ(web::readToHelper(written), record);
    EXPECT_EQ(web::readToProgram(written), std::nullopt);
  }
  for (const web::ToProgram& record : told()) {
    const json written = web::write(record);
    SCOPED_TRACE(written.dump());
    EXPECT_EQ(web::readToProgram(written), record);
    EXPECT_EQ(web::readToHelper(written), std::nullopt);
  }
  // A record is read whole after a trip through the channel's framing's text as well.
  const web::ToProgram post = web::Message{1, "n", std::string(1000, 'x'), "file:///a", false};
  EXPECT_EQ(web::readToProgram(json::parse(web::write(post).dump())), post);
}

TEST(WebProtocol, MembersMissingOrOfAnotherKindReadAsTheRecordsDefaults) {
  struct Case {
    const char* message;
    std::optional<web::ToHelper> asked;
    std::optional<web::ToProgram> told;
  };
  const Case cases[] = {
      // A page's settings left unsaid: no file access, media plays without a gesture.
      {R"({"type": "configure", "page": 2})", web::Configure{2, false, true, {}}, std::nullopt},
      {R"({"type": "configure", "page": 2, "handlers": ["a", 3, null, "b"], "mediaWithoutUserAction": 0})",
       web::Configure{2, false, true, {"a", "b"}}, std::nullopt},
      {R"({"type": "load", "page": "3", "url": 5, "bypassCache": "yes"})", web::Load{-1, "", false},
       std::nullopt},
      {R"({"type": "page", "page": 1, "width": 1.5, "extra": {"x": 1}})", web::Page{1, -1, -1}, std::nullopt},
      {R"({"type": "decided", "id": 4})", web::Decided{4, false}, std::nullopt},
      {R"({"type": "evaluated", "page": 1, "id": 4, "json": null})", std::nullopt,
       web::Evaluated{1, 4, std::nullopt}},
      {R"({"type": "evaluated", "page": 1, "id": 4, "json": 17})", std::nullopt,
       web::Evaluated{1, 4, std::nullopt}},
      {R"({"type": "message", "page": 1, "body": ["a"]})", std::nullopt, web::Message{1, "", "", "", false}},
      {R"({"type": "window", "page": 1})", std::nullopt, web::Window{1, -1}},
      // No kind of either direction.
      {R"({"type": "Load", "page": 1})", std::nullopt, std::nullopt},
      {R"({"type": ["load"], "page": 1})", std::nullopt, std::nullopt},
      {R"({"page": 1, "url": "http://a"})", std::nullopt, std::nullopt},
      {R"(["load", 1])", std::nullopt, std::nullopt},
      {R"("ready")", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const json message = json::parse(c.message);
    EXPECT_EQ(web::readToHelper(message), c.asked);
    EXPECT_EQ(web::readToProgram(message), c.told);
  }
}

}  // namespace
