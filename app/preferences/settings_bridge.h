#pragma once
// What passes between the Settings tab and the settings editor page: JSON values written so that
// they stay data inside a script, and the origin test every call and message goes through.
//
// Promises:
//  - scriptSafeJson() is the value's JSON text (compact, or indented by `indent`) in which "<",
//    ">", "&", U+2028 and U+2029 are written as \u escapes: the same value to a JSON reader, and
//    nothing a script or an HTML parser could end a string or a tag with. Bytes that are not
//    UTF-8 become U+FFFD.
//  - scriptCall() is "NAME(" + that text + ");", or "NAME();" without an argument.
//  - settingsEditorPageUrl() is the build setting's editor address when it names one, else the
//    bundle's own page (settings_editor/index.html) as a file URL; "" when neither is there.
//  - editorOrigin() is the origin of an editor page address that is https, or http on a loopback
//    host (127.0.0.0/8, ::1, localhost: the addresses a browser also treats as secure); scheme
//    and host lower-cased, the scheme's default port left out. A file URL (no host, or
//    "localhost") stands for its one file: its origin is "file://" and the decoded path. Any
//    other address has none.
//  - sameEditorOrigin(url, page) holds only when both have an editor origin and it is the same:
//    for a web page its whole origin, for a local page that very file.
//  - isFromEditorPage() holds only for a message posted by the main frame, from the editor page's
//    origin, while the main frame's last commit is of that origin too; acceptsSettingMessage()
//    holds for such a message whose body is a string of at most kMaxSettingMessageBytes bytes.
//  - settingsCheckAnswer() is what the page is told of a check of its document:
//    {"request": the page's own, "outcome": "valid" | "notValid" | "failed", "errors":
//    [{"path": [member names and indexes], "message"}], "message": `failedText` when failed}.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/preferences/settings_validation.h"

namespace ui {
struct ScriptMessage;
}

namespace app {

inline constexpr std::size_t kMaxSettingMessageBytes = 1024 * 1024;

std::string scriptSafeJson(const nlohmann::json& value, int indent = -1);
std::string scriptCall(const char* function, const std::optional<nlohmann::json>& argument, int indent = -1);

std::string settingsEditorPageUrl();
std::optional<std::string> editorOrigin(const std::string& url);
bool sameEditorOrigin(const std::string& url, const std::string& editorPageUrl);
bool isFromEditorPage(const ui::ScriptMessage& message, const std::string& committedUrl,
                      const std::string& editorPageUrl);
bool acceptsSettingMessage(const ui::ScriptMessage& message, const std::string& committedUrl,
                           const std::string& editorPageUrl);
// A message acceptsSettingMessage() refuses only for its size: the page's own save, too large.
bool isOversizedSettingMessage(const ui::ScriptMessage& message, const std::string& committedUrl,
                               const std::string& editorPageUrl);

nlohmann::json settingsCheckAnswer(const nlohmann::json& request, const SettingsCheck& check,
                                   const std::string& failedText);

}  // namespace app
