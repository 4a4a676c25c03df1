/*
 * Builds a report on why the user aborted or quit and posts it to the web hook. The two entry
 * points differ in the member name that holds the reason and share one road: gather the settings,
 * system version and first-use date, serialise, send. The settings are read afresh for each
 * report, and an unusable document shrinks to an empty object instead of stopping the report. The
 * answer comes later, in a callback that hands the same report to the caller's completion.
 */
#include "app/shared/webhook.h"

#include <string_view>
#include <utility>

#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "platform/os/network.h"

namespace app {

namespace {

nlohmann::json objectOrEmpty(std::string_view text) {
  std::string error;
  std::optional<nlohmann::json> parsed = parseJson(text, error);
  if (!parsed) {
    os::Host::current().console().print("error reading settings JSON: " + error);
    return nlohmann::json::object();
  }
  // Valid JSON of another kind, such as "[1]", also becomes an empty object, but without a
  // message: only a failed parse prints.
  return parsed->is_object() ? std::move(*parsed) : nlohmann::json::object();
}

// Unusable stored text gives an empty object, not the bundle's copy: that is not what the user
// runs with.
nlohmann::json settingsDocument() {
  std::optional<std::string> text = settingsDocumentText();
  return text ? objectOrEmpty(*text) : nlohmann::json::object();
}

// A machine-read date: the POSIX locale keeps Latin digits whatever the user's locale.
std::string usageStartDate() {
  os::Host& host = os::Host::current();
  // Without a stored first-run date the current day is reported; nothing is stored here.
  os::Date first = host.defaults().date(kUserdefaultsFirstRunDate).value_or(host.clock().now());
  return os::DateFormatter("yyyy-MM-dd", host.timeZoneId(), "en_US_POSIX").string(first);
}

void postReport(const char* reasonMember, const std::optional<std::string>& emailAddress,
                const std::string& feedback, const std::string& reason, WebhookCompletion completion) {
  os::Host& host = os::Host::current();
  nlohmann::json report = nlohmann::json::object();
  report[reasonMember] = reason;
  report["settingsJSON"] = settingsDocument();
  report["macOSVersion"] = host.systemVersion();
  report["feedback"] = feedback;
  report["usageStartDate"] = usageStartDate();
  // No address leaves the member out altogether, whereas an empty string is still sent as "".
  if (emailAddress) report["emailAddress"] = *emailAddress;

  os::HttpRequest request;
  request.method = "POST";
  request.url = webhookUrl;
  request.headers = {{"Content-Type", "application/json"}};
  // Typed text that is not UTF-8 is sent with replacement characters rather than not at all.
  request.body = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  // The body had to be dumped before this point, because the report is moved away here. The
  // callback owns both the report and the completion, as this function's own variables may be gone
  // when the answer arrives.
  os::sendHttpRequest(std::move(request), [report = std::move(report),
                                           completion = std::move(completion)](const os::HttpResult& result) {
    if (result.response && result.response->status == 200 && result.response->body == "1")
      os::Host::current().console().print("success");
    // An empty std::function would throw when called, so callers may pass no completion.
    if (completion) completion(report);
  });
}

}  // namespace

void getAbortJsonToUpload(const std::optional<std::string>& emailAddress, const std::string& feedback,
                          const std::string& abortReason, WebhookCompletion completionHandler) {
  postReport("abortReason", emailAddress, feedback, abortReason, std::move(completionHandler));
}

void getQuitJsonToUpload(const std::optional<std::string>& emailAddress, const std::string& feedback,
                         const std::string& quitReason, WebhookCompletion completionHandler) {
  postReport("quitReason", emailAddress, feedback, quitReason, std::move(completionHandler));
}

}  // namespace app
