// Which addresses a web view's main frame may show.
#include "platform/desktop/web_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace desktoptest {
namespace {

TEST(WebPageMayShow, WebAddressesAlwaysFilesOnlyWithFileAccessOthersNever) {
  struct Case {
    // The rows below fill these fields by position, so swapping the two flags would still compile
    // and turn round the file row, the only one where they differ.
    std::string url;
    bool plain;      // without file access
    bool withFiles;  // with it
  };
  const Case cases[] = {
      {"https://www.youtube.com/embed/x?autoplay=1", true, true},
      {"http://127.0.0.1:8080/video.html", true, true},
      {"HTTPS://example.com/", true, true},
      {"https://", false, false},
      {"https:example.com", false, false},
      {"about:blank", true, true},
      {"about:config", false, false},
      {"file:///etc/passwd", false, true},
      {"javascript:alert(1)", false, false},
      {"data:text/html,<script>1</script>", false, false},
      {"qrc:///qtwebchannel/qwebchannel.js", false, false},
      {"chrome://gpu", false, false},
      {"example.com", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ carries on after a failure, so the trace tells which address failed.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(desktop::webPageMayShow(c.url, false), c.plain);
    EXPECT_EQ(desktop::webPageMayShow(c.url, true), c.withFiles);
  }
}

}  // namespace
}  // namespace desktoptest
