#pragma once
// Web-hook reports: one JSON object per call ("abortReason" or "quitReason", "settingsJSON" = the
// stored settings document as an object, "macOSVersion", "feedback", "usageStartDate" and, whenever
// an address is passed, "emailAddress"), posted once as compact JSON to `webhookUrl`. Called on
// the main queue; returns at once. The completion gets the report exactly once, whatever the
// outcome: on the network queue when the post has ended, or on the caller's thread before the
// builder returns when `webhookUrl` does not form a URL (nothing is sent then). Only a status 200
// with the body exactly "1" prints "success". Nothing is retried or stored.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace app {

using WebhookCompletion = std::function<void(const nlohmann::json& report)>;

void getAbortJsonToUpload(const std::optional<std::string>& emailAddress, const std::string& feedback,
                          const std::string& abortReason, WebhookCompletion completionHandler);

void getQuitJsonToUpload(const std::optional<std::string>& emailAddress, const std::string& feedback,
                         const std::string& quitReason, WebhookCompletion completionHandler);

}  // namespace app
