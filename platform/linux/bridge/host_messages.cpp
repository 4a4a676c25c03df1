/*
 * Decides what crosses the bridge in each direction. Reports and confirmations from the browser
 * are rebuilt field by field from checked values, while requests from the program pass unchanged
 * once their type and framed size are accepted. A refusal becomes an error message for the browser
 * on one side and a reason for the caller on the other.
 */
#include "platform/linux/bridge/host_messages.h"

#include <algorithm>
#include <cctype>

#include "platform/os/files.h"

namespace bridge {

namespace {

constexpr size_t kMaxErrorTextBytes = 1024;

// Where the authority of "scheme://authority..." begins, or npos. Schemes are short words.
size_t authorityStart(std::string_view url) {
  // The separator must lie in the first 32 bytes, so the prefix kept by boundedTabUrl stays short
  // and the room left after it cannot wrap below zero.
  const size_t colon = url.substr(0, 32).find("://");
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::string_view::npos;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::string_view::npos;
  }
  return colon + 3;
}

std::string megabytes(uint32_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

}  // namespace

std::string boundedTabUrl(std::string_view url) {
  if (url.size() <= kMaxTabUrlBytes) return std::string(url);
  std::string out;
  std::string_view rest = url;
  if (const size_t authority = authorityStart(url); authority != std::string_view::npos) {
    const size_t end = std::min(url.find_first_of("/?#", authority), url.size());
    const size_t at = url.substr(authority, end - authority).rfind('@');
    if (at != std::string_view::npos) {
      out = url.substr(0, authority);
      rest = url.substr(authority + at + 1);
    }
  }
  // One byte past the bound, to see whether the cut falls inside a character.
  out.append(rest.substr(0, kMaxTabUrlBytes + 1 - out.size()));
  // Dropping the credentials alone can bring the address within the bound.
  if (out.size() <= kMaxTabUrlBytes) return out;
  // After the cut to whole characters, the loop takes off an unfinished escape: "a%" loses one
  // byte and "a%2" two, both leaving "a", while "a%2F" stays.
  size_t n = os::utf8Prefix(out, kMaxTabUrlBytes).size();
  while (n > 0 && (out[n - 1] == '%' || (n >= 2 && out[n - 2] == '%'))) n -= out[n - 1] == '%' ? 1 : 2;
  out.resize(n);
  return out;
}

BrowserMessageOutcome fromBrowser(const FrameReader::Message& m) {
  if (m.tooLong)
    return {std::nullopt, errorMessage("message longer than " + megabytes(kMaxBrowserMessageBytes))};
  std::string why;
  std::optional<nlohmann::json> j = parseMessage(m.text, &why);
  if (!j) return {std::nullopt, errorMessage(why)};
  // Relies on parseMessage letting through only objects whose type is a text; get_ref throws on
  // any other kind.
  const std::string& type = (*j)["type"].get_ref<const std::string&>();
  if (type == "tab") {
    nlohmann::json tab{{"type", "tab"}, {"url", nullptr}};
    auto url = j->find("url");
    if (url != j->end() && url->is_string()) tab["url"] = boundedTabUrl(url->get_ref<const std::string&>());
    auto page = j->find("blockPage");
    if (page != j->end() && page->is_string() &&
        page->get_ref<const std::string&>().size() <= kMaxTabUrlBytes)
      tab["blockPage"] = *page;
    return {std::move(tab), std::nullopt};
  }
  if (type == "done") {
    nlohmann::json done{{"type", "done"}};
    auto id = j->find("id");
    // A negative or fractional id is left out, but the message still goes on without it.
    if (id != j->end() && id->is_number_unsigned()) done["id"] = *id;
    auto ok = j->find("ok");
    if (ok != j->end() && ok->is_boolean()) done["ok"] = *ok;
    auto error = j->find("error");
    if (error != j->end() && error->is_string() &&
        error->get_ref<const std::string&>().size() <= kMaxErrorTextBytes)
      done["error"] = *error;
    return {std::move(done), std::nullopt};
  }
  return {std::nullopt, errorMessage("unknown message type")};
}

std::optional<nlohmann::json> fromProgram(const FrameReader::Message& m, std::string* why) {
  auto fail = [why](std::string text) -> std::optional<nlohmann::json> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  const std::string tooLong = "longer than " + megabytes(kMaxMessageBytes);
  if (m.tooLong) return fail(tooLong);
  std::string error;
  std::optional<nlohmann::json> j = parseMessage(m.text, &error);
  if (!j) return fail(error);
  const std::string& type = (*j)["type"].get_ref<const std::string&>();
  // The empty reason lets the caller drop the message silently. The size check that follows
  // measures the message as framed again, less its length prefix, because that is what will be
  // written.
  if (type != "show" && type != "open") return fail("");
  // A browser ends a host that sends it more.
  if (frame(*j).size() - sizeof(uint32_t) > kMaxMessageBytes) return fail(tooLong);
  return j;
}

}  // namespace bridge
