// Web views: the address kept for the presenter, playback stopped by the blank page, visibility
// left to the caller.
#include "platform/ui/web_view.h"

#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::WebView;

class WebViewTest : public UiTest {};

TEST_F(WebViewTest, KeepsTheRequestAndPlaysUntilTheBlankPage) {
  auto web = WebView::make(ui::Rect(0, 0, 480, 270));
  EXPECT_EQ(web->url(), "");
  EXPECT_FALSE(web->isPlaying());

  web->load(ui::UrlRequest{"https://example.com/embed/abc?autoplay=1",
                           ui::UrlRequest::CachePolicy::useProtocolCachePolicy, 60});
  EXPECT_EQ(web->url(), "https://example.com/embed/abc?autoplay=1");
  EXPECT_EQ(web->request().timeoutInterval, 60);
  EXPECT_TRUE(web->isPlaying());

  web->load(ui::kBlankPageAddress);
  EXPECT_EQ(web->url(), "about:blank");
  EXPECT_FALSE(web->isPlaying());
  EXPECT_EQ(web->loadCount(), 2);

  // Loading the same page again counts as a load of its own.
  web->load(ui::kBlankPageAddress);
  EXPECT_EQ(web->loadCount(), 3);
}

TEST_F(WebViewTest, ALoadNeverChangesVisibility) {
  auto web = WebView::make();
  web->setHidden(true);
  web->load("https://example.com/clip");
  EXPECT_TRUE(web->isHidden());
  web->setHidden(false);
  web->load(ui::kBlankPageAddress);
  EXPECT_FALSE(web->isHidden());
}

// Messages reach the handler under their name only; a script with no page behind the view fails
// later, never inside the call.
TEST_F(WebViewTest, MessagesGoByNameAndAScriptWithoutAPageFailsLater) {
  auto web = WebView::make();
  std::vector<std::string> got;
  web->addScriptMessageHandler("setting_saved",
                               [&](const ui::ScriptMessage& m) { got.push_back(*m.body.asString()); });
  web->receiveScriptMessage({"setting_saved", os::Value::string("{}"), "https://example.com/", true});
  web->receiveScriptMessage({"other", os::Value::string("x"), "https://example.com/", true});
  web->removeScriptMessageHandler("setting_saved");
  web->receiveScriptMessage({"setting_saved", os::Value::string("late"), "https://example.com/", true});
  EXPECT_EQ(got, std::vector<std::string>{"{}"});

  std::optional<ui::ScriptResult> result;
  web->evaluateJavaScript("1 + 1", [&](ui::ScriptResult r) { result = std::move(r); });
  EXPECT_FALSE(result);
  host.exec.drain();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error, ui::kNoPageError);
  EXPECT_EQ(web->decideNavigation({"https://elsewhere.example/", true, true}), ui::NavigationPolicy::allow);
}

}  // namespace
}  // namespace uitest
