#pragma once
// The program sends a tab to its block page as a file address ("file:///.../qvrl-focus.html?...");
// a browser lets no extension open a file address, so the extension shows its own copy of the
// page ("chrome-extension://ID/qvrl-focus.html?...", "moz-extension://UUID/qvrl-focus.html?...")
// with the same query. These map between the two, so the program sees only its own address.
#include <optional>
#include <string>

namespace bridge {

// What follows `page` in `url` ("" or from its "?" or "#" on) when `url` is that page; else
// nullopt. An address that merely begins with the page's text ("...qvrl-focus.html2") is not it.
std::optional<std::string> pageSuffix(const std::string& url, const std::string& page);

// A tab's address as the program is to see it: the extension's block page `extensionPage` with
// its query becomes `programPage` with the same query; anything else stays as it is. An empty
// page on either side maps nothing.
std::string programTabUrl(const std::string& tabUrl, const std::string& extensionPage,
                          const std::string& programPage);

// Whether `page` is an address of an extension's own page, the only kind the bridge maps to.
bool isExtensionPage(const std::string& page);

}  // namespace bridge
