#pragma once
// The application and the browser in front as every check reads them: the application and its
// key, which browser it is, its front tab's address, and the block page a disallowed tab is sent
// to. The decisions are in app_blocking.h and browser_tab_checks.h; this is their reach into the
// desktop.
//
// Promises (main queue):
//  - frontApplication() is nullopt when the workspace cannot tell, and then nothing is blocked. A
//    window without a desktop entry is judged by its program name.
//  - frontBrowser() is unknown when the workspace names no front application, notBrowser for an
//    application that is no browser the program knows.
//  - activeTab() is nullopt when no browser answers; the first such answer of a program instance
//    is said in the log, no later one.
//  - redirect() asks the browser once; a refusal is not retried: the check's next tick asks again.
#include <optional>
#include <string>

#include "app/focus/browser_tab_checks.h"
#include "platform/os/host.h"

namespace app {

struct FrontApplication {
  os::RunningApplication application;
  std::string key;
};
std::optional<FrontApplication> frontApplication();

enum class Front { unknown, notBrowser, browser };
struct FrontBrowser {
  Front kind = Front::unknown;
  std::string browser;
};
FrontBrowser frontBrowser();

std::optional<std::string> activeTab(const std::string& browser);

void redirect(const std::string& browser, const BlockPageQuery& query);

// The block page and the program's own web site, which no check sends away.
AlwaysAllowedPages alwaysAllowedPages();

}  // namespace app
