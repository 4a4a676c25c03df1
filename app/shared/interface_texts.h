#pragma once
// The interface-text document and the settings schema, fetched from the program's web site.
//
// Both downloads are one GET of <site>/config/config.json or <site>/config/settings-schema.json,
// only over https (certificate checks are the platform's). The completion runs exactly once: with
// the decoded top-level object when the answer is status 200 with a JSON object as body, else
// with nothing. An address that is not an https URL completes synchronously, before the call
// returns, and sends nothing; every other completion runs on the network queue. Only the text
// document writes debug-log lines ("error config file: ", "error reading config file: ").
//
// loadInterfaceTexts() is start-up's step after the download: the received object becomes
// `configjson`, else the bundle's copy "config.json" does, else `configjson` stays; then
// readConfigFile() copies the sixteen shared texts. Only string values replace a built-in text;
// a section that is not an object changes none of its texts; a "webhookUrl" that is not an https
// address is ignored.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace app {

using JsonDocumentCompletion = std::function<void(std::optional<nlohmann::json> document)>;

// From build_settings::kWebsiteUrl.
void getConfigFile(JsonDocumentCompletion completionHandler);
void getSchemsFile(JsonDocumentCompletion completionHandler);
// From another site address, e.g. "https://example.com" (a trailing "/" is dropped).
void getConfigFile(const std::string& siteUrl, JsonDocumentCompletion completionHandler);
void getSchemsFile(const std::string& siteUrl, JsonDocumentCompletion completionHandler);

// Runs on the download completion's thread, before the hand-over to the main queue.
void loadInterfaceTexts(std::optional<nlohmann::json> received);
void readConfigFile();

// The bundle's copy "<name>.json" when it reads as a JSON object (the interface texts' "config",
// the schema's "settings-schema"), else nullopt; a copy that does not parse is printed.
std::optional<nlohmann::json> bundledJsonObject(const std::string& name);

// The section `name` of configjson when it is an object, else nullptr.
const nlohmann::json* interfaceSection(const char* name);
// The text under `key` in the section `section` of configjson; nullopt when the section is no
// object or the value no string, so a screen keeps its built-in text.
std::optional<std::string> interfaceText(const char* section, const char* key);
// Inside a section: the object under `key` (nullptr when `section` is none or it is no object),
// and the string under `key` (nullopt when it is none or no string).
const nlohmann::json* objectIn(const nlohmann::json* section, const char* key);
// The list under `key` when it is a list of objects only (an empty list is one); nullptr otherwise.
const nlohmann::json* objectListIn(const nlohmann::json* section, const char* key);
std::optional<std::string> textIn(const nlohmann::json* section, const char* key);

}  // namespace app
