/*
 * Downloads the interface texts and the settings schema, and copies the texts into the shared
 * variables. getConfigFile and getSchemsFile both end in fetch, whose answer decode turns into an
 * object or nothing. loadInterfaceTexts puts a document into configjson, and the look-ups that
 * start at interfaceSection read from there, so they see only what was loaded before them. The
 * pointers that interfaceSection, objectIn and objectListIn return lead into the document itself
 * and must not be used after configjson is replaced.
 */
#include "app/shared/interface_texts.h"

#include <string_view>
#include <utility>

#include "app/shared/build_settings.h"
#include "app/shared/debug_log.h"
#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/host.h"
#include "platform/os/network.h"
#include "platform/os/url.h"

namespace app {

namespace {

enum class Document { Texts, Schema };

bool isHttpsUrl(const std::string& text) {
  std::optional<os::Url> url = os::Url::parse(text);
  return url && url->scheme == "https" && !url->host.empty();
}

std::optional<nlohmann::json> decode(const os::HttpResult& result, Document which) {
  os::Console& console = os::Host::current().console();
  if (result.error && which == Document::Texts) addLog("error config file: " + *result.error);
  // A transport error does not end the call by itself; this test does, when no usable response
  // came with it. A status other than 200 or an empty body adds no log line of its own.
  if (!result.response || result.response->status != 200 || result.response->body.empty())
    return std::nullopt;
  std::string error;
  std::optional<nlohmann::json> parsed = parseJson(result.response->body, error);
  if (!parsed) {
    if (which == Document::Texts) {
      console.print("error reading config file: " + error);
      addLog("error reading config file: " + error);
    } else {
      console.print("error reading settings schema: " + error);
    }
    return std::nullopt;
  }
  // Valid JSON can still be a list, a number or null; those are refused because the document is
  // read by section name.
  if (!parsed->is_object()) return std::nullopt;
  console.print(parsed->dump());
  return parsed;
}

void fetch(std::string site, const char* path, Document which, JsonDocumentCompletion completion) {
  // Calling an empty std::function throws, so a missing completion becomes one that does nothing
  // and the paths below can call it unchecked.
  if (!completion) completion = [](std::optional<nlohmann::json>) {};
  // Plain http would let anyone on the way rewrite the texts and the web-hook address.
  const bool siteIsHttps = isHttpsUrl(site);
  if (!site.empty() && site.back() == '/') site.pop_back();
  std::string address = site + path;
  if (!siteIsHttps || !isHttpsUrl(address)) {
    completion(std::nullopt);
    return;
  }
  os::HttpRequest request;
  request.method = "GET";
  request.url = std::move(address);
  // The completion moves into the handler because the answer can arrive after fetch has returned.
  // Decoding runs there too, on the thread that delivers the answer.
  os::sendHttpRequest(std::move(request), [which, completion = std::move(completion)](
                                              const os::HttpResult& r) { completion(decode(r, which)); });
}

// Gives a pointer to the string inside `section`, without a copy, so it lasts only as long as that
// value is unchanged. An empty string counts as a text and is returned.
const std::string* text(const nlohmann::json& section, const char* key) {
  auto it = section.find(key);
  return it != section.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Without a string under the key, `into` keeps what it held, which is how the built-in texts
// survive a partial document.
void take(const nlohmann::json& section, const char* key, std::string& into) {
  if (const std::string* value = text(section, key)) into = *value;
}

}  // namespace

void getConfigFile(JsonDocumentCompletion completionHandler) {
  getConfigFile(build_settings::kWebsiteUrl, std::move(completionHandler));
}

void getSchemsFile(JsonDocumentCompletion completionHandler) {
  getSchemsFile(build_settings::kWebsiteUrl, std::move(completionHandler));
}

void getConfigFile(const std::string& siteUrl, JsonDocumentCompletion completionHandler) {
  fetch(siteUrl, "/config/config.json", Document::Texts, std::move(completionHandler));
}

void getSchemsFile(const std::string& siteUrl, JsonDocumentCompletion completionHandler) {
  fetch(siteUrl, "/config/settings-schema.json", Document::Schema, std::move(completionHandler));
}

void loadInterfaceTexts(std::optional<nlohmann::json> received) {
  if (received && received->is_object()) {
    // The received document replaces the old one whole and is not merged with the bundle's copy: a
    // text it lacks keeps its variable's present value, even if the bundle's copy has one.
    configjson = std::move(*received);
  } else if (std::optional<nlohmann::json> copy = bundledJsonObject("config")) {
    configjson = std::move(*copy);
  }
  readConfigFile();
}

std::optional<nlohmann::json> bundledJsonObject(const std::string& name) {
  os::Host& host = os::Host::current();
  // A copy that is missing or cannot be read gives nullopt silently; only one that does not parse
  // is printed.
  std::optional<std::string> path = host.bundle().pathForResource(name, "json");
  if (!path) return std::nullopt;
  std::optional<std::string> bytes = host.files().contents(*path);
  if (!bytes) return std::nullopt;
  std::string error;
  std::optional<nlohmann::json> parsed = parseJson(*bytes, error);
  if (!parsed) {
    host.console().print("error reading " + name + ".json: " + error);
    return std::nullopt;
  }
  if (!parsed->is_object()) return std::nullopt;
  return parsed;
}

const nlohmann::json* interfaceSection(const char* name) {
  if (!configjson.is_object()) return nullptr;
  auto it = configjson.find(name);
  return it != configjson.end() && it->is_object() ? &*it : nullptr;
}

std::optional<std::string> interfaceText(const char* section, const char* key) {
  return textIn(interfaceSection(section), key);
}

void readConfigFile() {
// The list macro applies this to its entries, giving each its own section look-up, so an absent
// section skips just the texts that name it. The trailing "..." takes further fields of an entry,
// which are not needed here.
#define QV_TAKE_TEXT(name, section, key, ...) \
  if (const nlohmann::json* s = interfaceSection(section)) take(*s, key, name);
  QV_INTERFACE_TEXTS(QV_TAKE_TEXT)
#undef QV_TAKE_TEXT
  if (const nlohmann::json* common = interfaceSection("common")) {
    if (const std::string* hook = text(*common, "webhookUrl")) {
      // Reports carry the whole settings document: never to an address that is not https.
      if (isHttpsUrl(*hook))
        webhookUrl = *hook;
      else
        os::Host::current().console().print("webhookUrl is not an https address; the built-in one stays");
    }
  }
}

// Accepts nullptr so that look-ups can be nested: with interfaceSection() as the first argument, a
// missing section passes through as nullptr and needs no test between the steps.
const nlohmann::json* objectIn(const nlohmann::json* section, const char* key) {
  if (!section || !section->is_object()) return nullptr;
  auto it = section->find(key);
  return it != section->end() && it->is_object() ? &*it : nullptr;
}

const nlohmann::json* objectListIn(const nlohmann::json* section, const char* key) {
  if (!section || !section->is_object()) return nullptr;
  auto it = section->find(key);
  return it != section->end() && isObjectList(*it) ? &*it : nullptr;
}

// Returns a copy, unlike objectIn, so the text stays valid after the document is replaced.
std::optional<std::string> textIn(const nlohmann::json* section, const char* key) {
  const std::string* value = section && section->is_object() ? text(*section, key) : nullptr;
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

}  // namespace app
