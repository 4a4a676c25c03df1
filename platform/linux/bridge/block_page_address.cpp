/*
 * Compares addresses as plain text, letter for letter: pageSuffix cuts the page off an address and
 * programTabUrl puts what is left behind the other page.
 */
#include "platform/linux/bridge/block_page_address.h"

namespace bridge {

std::optional<std::string> pageSuffix(const std::string& url, const std::string& page) {
  if (page.empty() || url.compare(0, page.size(), page) != 0) return std::nullopt;
  std::string rest = url.substr(page.size());
  // With page "a/p.html", "a/p.html?x=1" gives "?x=1" and "a/p.html" gives "".
  if (!rest.empty() && rest[0] != '?' && rest[0] != '#') return std::nullopt;
  return rest;
}

std::string programTabUrl(const std::string& tabUrl, const std::string& extensionPage,
                          const std::string& programPage) {
  if (programPage.empty()) return tabUrl;
  std::optional<std::string> rest = pageSuffix(tabUrl, extensionPage);
  return rest ? programPage + *rest : tabUrl;
}

bool isExtensionPage(const std::string& page) {
  for (const char* scheme : {"chrome-extension://", "moz-extension://"}) {
    const std::string s(scheme);
    // A bare scheme with nothing behind it does not count.
    if (page.size() > s.size() && page.compare(0, s.size(), s) == 0) return true;
  }
  return false;
}

}  // namespace bridge
