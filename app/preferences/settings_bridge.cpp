/*
 * Turns JSON values into script text for a web page, decides which addresses count as the editor
 * page, and sorts the messages posted to the program by sender and size. editorOrigin() reduces an
 * address to one comparable string, or to none; sameEditorOrigin() compares two of these, and the
 * message tests apply it to both the posting frame and the committed address. Nothing is
 * remembered between calls, so the caller passes the current addresses each time.
 */
#include "app/preferences/settings_bridge.h"

#include <cctype>
#include <string_view>

#include "app/shared/build_settings.h"
#include "platform/os/host.h"
#include "platform/os/url.h"
#include "platform/ui/web_view.h"

namespace app {
namespace {

// std::tolower is undefined for negative values other than EOF, which a plain char can hold, hence
// the cast.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Compares exactly, so the host must come lower-cased and without IPv6 brackets, as editorOrigin()
// passes it.
bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8, written as the URL parser accepts dotted IPv4.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  // Only digits and dots get this far; the size of each number is not looked at.
  return dots == 3;
}

}  // namespace

// The replace handler keeps dump() from throwing on bytes that are not UTF-8.
std::string scriptSafeJson(const nlohmann::json& value, int indent) {
  const std::string text = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + 16);
  // Outside strings JSON has none of these characters, so escaping them everywhere keeps the value.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes all three bytes of the character; otherwise
      // its last two would follow the escape as stray bytes.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// An argument holding JSON null still counts as one and gives "NAME(null);". The function name is
// written unescaped.
std::string scriptCall(const char* function, const std::optional<nlohmann::json>& argument, int indent) {
  std::string script = function;
  script += '(';
  if (argument) script += scriptSafeJson(*argument, indent);
  script += ");";
  return script;
}

std::string settingsEditorPageUrl() {
  if (*build_settings::kSettingsEditorUrl) return build_settings::kSettingsEditorUrl;
  std::optional<std::string> page =
      os::Host::current().bundle().pathForResource("settings_editor/index", "html");
  return page ? os::Url::fileUrl(*page).absoluteString : std::string();
}

std::optional<std::string> editorOrigin(const std::string& url) {
  std::optional<os::Url> parsed = os::Url::parse(url);
  if (!parsed || !parsed->user.empty()) return std::nullopt;
  if (parsed->scheme == "file") {
    // Every local page shares the browser's one file origin: only the file itself tells them apart.
    if ((!parsed->host.empty() && lowered(parsed->host) != "localhost") || parsed->port) return std::nullopt;
    // Decoding makes "/a%20b.html" and "/a b.html" the same file.
    std::optional<std::string> path = os::percentDecode(parsed->path);
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    return "file://" + *path;
  }
  if (parsed->host.empty()) return std::nullopt;
  const std::string host = lowered(parsed->host);
  int defaultPort = 0;
  if (parsed->scheme == "https") {
    defaultPort = 443;
  } else if (parsed->scheme == "http" && isLoopbackHost(host)) {
    defaultPort = 80;
  } else {
    return std::nullopt;
  }
  std::string origin =
      parsed->scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
  if (parsed->port && *parsed->port != defaultPort) origin += ":" + std::to_string(*parsed->port);
  return origin;
}

bool sameEditorOrigin(const std::string& url, const std::string& editorPageUrl) {
  std::optional<std::string> page = editorOrigin(editorPageUrl);
  std::optional<std::string> other = editorOrigin(url);
  // Both must be present, since two empty optionals would compare equal.
  return page && other && *page == *other;
}

bool isFromEditorPage(const ui::ScriptMessage& message, const std::string& committedUrl,
                      const std::string& editorPageUrl) {
  // Checking the committed address as well refuses a message from the editor page once the main
  // frame has moved to another origin.
  return message.isMainFrame && sameEditorOrigin(message.frameUrl, editorPageUrl) &&
         sameEditorOrigin(committedUrl, editorPageUrl);
}

bool acceptsSettingMessage(const ui::ScriptMessage& message, const std::string& committedUrl,
                           const std::string& editorPageUrl) {
  const std::string* body = message.body.asString();
  // The limit is inclusive: 1048576 bytes pass here, one more falls to
  // isOversizedSettingMessage().
  return body && body->size() <= kMaxSettingMessageBytes &&
         isFromEditorPage(message, committedUrl, editorPageUrl);
}

bool isOversizedSettingMessage(const ui::ScriptMessage& message, const std::string& committedUrl,
                               const std::string& editorPageUrl) {
  const std::string* body = message.body.asString();
  return body && body->size() > kMaxSettingMessageBytes &&
         isFromEditorPage(message, committedUrl, editorPageUrl);
}

nlohmann::json settingsCheckAnswer(const nlohmann::json& request, const SettingsCheck& check,
                                   const std::string& failedText) {
  using Outcome = SettingsCheck::Outcome;
  // Starting from an array sends the page [] rather than null when there are no errors.
  nlohmann::json errors = nlohmann::json::array();
  for (const SettingsError& e : check.errors) errors.push_back({{"path", e.path}, {"message", e.message}});
  nlohmann::json answer = {{"request", request},
                           {"outcome", check.outcome == Outcome::valid      ? "valid"
                                       : check.outcome == Outcome::notValid ? "notValid"
                                                                            : "failed"},
                           {"errors", std::move(errors)}};
  if (check.outcome == Outcome::failed) answer["message"] = failedText;
  return answer;
}

}  // namespace app
