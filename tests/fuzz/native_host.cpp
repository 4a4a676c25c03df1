// The native host's handling of what the browser and the program send it: whatever comes, what it
// passes on fits the other side's limit and holds only what that side reads, a report keeps its
// address whole up to the bound and its scheme and host beyond it, and a message it cannot take
// is answered with an error. Input: one byte choosing the side (even: the browser, odd: the
// program), then that side's byte stream.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/bridge/host_messages.h"
#include "platform/linux/bridge/native_messages.h"
#include "platform/os/url.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

using nlohmann::json;

// A frame is a four-byte length followed by the message, so the length's size comes off before the
// comparison.
bool fits(const json& j) { return bridge::frame(j).size() - sizeof(uint32_t) <= bridge::kMaxMessageBytes; }

// The pointer leads into `j` and holds only while `j` lives unchanged. A missing key, a value of
// another kind and a `j` that is no object all give null.
const std::string* text(const json& j, const char* key) {
  auto found = j.find(key);
  return found != j.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The address without the credentials of a "scheme://user@host" form, and where its host ends.
struct Plain {
  std::string url;
  // Stays npos when no scheme is recognised, which keeps checkReport from comparing hosts.
  size_t authorityEnd = std::string::npos;
};
Plain withoutCredentials(const std::string& url) {
  const size_t slashes = url.find("://");
  if (slashes == std::string::npos || slashes == 0 || slashes + 3 > 32) return {url};
  for (size_t i = 0; i < slashes; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {url};
  }
  const size_t end = std::min(url.find_first_of("/?#", slashes + 3), url.size());
  // The search stops at the first '/', '?' or '#', so an '@' in a path or query is no credential.
  // The last '@' counts: "a@b@host" leaves "host".
  const size_t at = url.substr(slashes + 3, end - slashes - 3).rfind('@');
  if (at == std::string::npos) return {url, end};
  return {url.substr(0, slashes + 3) + url.substr(slashes + 3 + at + 1), end - at - 1};
}

void checkReport(const std::string& given, const std::string& passed) {
  if (given.size() <= bridge::kMaxTabUrlBytes) {
    fuzz::require(passed == given, "an address up to the bound is passed on whole");
    return;
  }
  const Plain plain = withoutCredentials(given);
  fuzz::require(passed.size() <= bridge::kMaxTabUrlBytes, "a long address is cut to the bound");
  fuzz::require(plain.url.compare(0, passed.size(), passed) == 0,
                "a long address is passed on by its start, without credentials");
  if (plain.url.size() <= bridge::kMaxTabUrlBytes) {
    fuzz::require(passed == plain.url, "an address that fits without its credentials is passed on whole");
    return;
  }
  // The plain address is longer than the bound here, so plain.url[n] exists. A four-byte UTF-8
  // character that does not fit leaves at most three bytes unused; a shorter result has to stop
  // right before a '%'.
  const size_t n = passed.size();
  fuzz::require(n + 3 >= bridge::kMaxTabUrlBytes || plain.url[n] == '%',
                "the cut leaves out no more than a character, or the escape it would cut");
  // An ending such as "%" or "%4" fails, while a complete "%41" passes.
  fuzz::require(!(n >= 1 && passed[n - 1] == '%') && !(n >= 2 && passed[n - 2] == '%'),
                "the cut ends inside no escape");
  std::optional<os::Url> url = os::Url::parse(plain.url);
  // When the host itself reaches past the bound, the cut changes it, so there is nothing to
  // compare.
  if (url && plain.authorityEnd <= bridge::kMaxTabUrlBytes) {
    std::optional<os::Url> cut = os::Url::parse(passed);
    fuzz::require(cut && cut->scheme == url->scheme && cut->host == url->host,
                  "the start passed on has the address's scheme and host");
  }
}

void checkFromBrowser(const bridge::FrameReader::Message& m) {
  const bridge::BrowserMessageOutcome out = bridge::fromBrowser(m);
  // Comparing the two flags fails when both are set and also when neither is.
  fuzz::require(out.toProgram.has_value() != out.toBrowser.has_value(),
                "a message goes on to the program or is answered, never both");
  if (out.toBrowser) {
    fuzz::require(
        fits(*out.toBrowser) && (*out.toBrowser)["type"] == "error" && text(*out.toBrowser, "error"),
        "the browser is answered with an error message");
    return;
  }
  const json& sent = *out.toProgram;
  fuzz::require(fits(sent), "what the program gets fits its limit");
  // parse throws on text that is not JSON, so passing on such a message, or one too long whose
  // text is empty, ends the run as a crash.
  const json given = json::parse(m.text);
  if (sent["type"] == "tab") {
    fuzz::require(
        sent.size() <= 3 && sent.contains("url") && (sent["url"].is_null() || sent["url"].is_string()),
        "a report holds its address (or null) and the block page");
    const std::string* url = text(given, "url");
    fuzz::require((url == nullptr) == sent["url"].is_null(), "an address that is a text is passed on");
    if (url) checkReport(*url, sent["url"].get<std::string>());
    const std::string* page = text(sent, "blockPage");
    const std::string* givenPage = text(given, "blockPage");
    // Without a text block page just the type and the address may remain, so a block page of
    // another kind cannot slip through.
    fuzz::require(page ? givenPage && *page == *givenPage : sent.size() == 2,
                  "the block page is passed on as it came");
    fuzz::require(page || !givenPage || givenPage->size() > bridge::kMaxTabUrlBytes,
                  "a block page within the bound is passed on");
    return;
  }
  fuzz::require(sent["type"] == "done" && given["type"] == "done",
                "only reports and answers reach the program");
  // Checked one way: a field the browser sent may be missing from what is passed on, but none may
  // be added or changed.
  for (const auto& [key, value] : sent.items()) {
    fuzz::require(given.contains(key) && given[key] == value,
                  "an answer's fields are passed on as they came");
    fuzz::require(
        key == "type" || (key == "id" && value.is_number_unsigned()) || (key == "ok" && value.is_boolean()) ||
            (key == "error" && value.is_string() && value.get_ref<const std::string&>().size() <= 1024),
        "an answer holds only what the program reads");
  }
}

void checkFromProgram(const bridge::FrameReader::Message& m) {
  // A marker that shows whether fromProgram wrote a reason; any other text counts as one.
  std::string why = "unset";
  std::optional<json> shown = bridge::fromProgram(m, &why);
  if (!shown) {
    fuzz::require(why != "unset", "a message dropped says why, or that it is not for the browser");
    return;
  }
  fuzz::require(fits(*shown), "what the browser gets fits its limit");
  fuzz::require((*shown)["type"] == "show" || (*shown)["type"] == "open",
                "only show and open reach the browser");
  // Compared as JSON values, so spacing and key order may differ.
  fuzz::require(*shown == json::parse(m.text), "they reach it as they came");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool browser = (data[0] & 1) == 0;
  // A message over the chosen side's limit still comes out of the reader, marked too long and
  // without text, so the checks see it too.
  bridge::FrameReader reader(browser ? bridge::kMaxBrowserMessageBytes : bridge::kMaxMessageBytes);
  reader.feed(fuzz::text(data + 1, size - 1));
  while (auto m = reader.next()) browser ? checkFromBrowser(*m) : checkFromProgram(*m);
  return 0;
}
