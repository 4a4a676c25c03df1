// Office mode: the office-mode row of the status menu and the office-friendly activity it offers.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared/interface_texts.h"
#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "app/shell/menuViewController.h"
#include "platform/os/host.h"
#include "platform/os/value.h"
#include "platform/ui/alert.h"

namespace app {

namespace {

constexpr const char* kOfficeActivityName = "Stand up and stretch";
constexpr int64_t kOfficeActivitySeconds = 20;

constexpr const char* kOfferText =
    "You don't have any office friendly break activities. Do you want me to add one for you to stand up and "
    "stretch for 20 seconds?";
constexpr const char* kOfferAcceptText = "Yeah sounds good";
constexpr const char* kOfferDeclineText = "No I'm a machine! I don't need breaks";
constexpr const char* kEnabledText =
    "Ok! I'll just prompt you to do activities that won't weird other people out (doing handstand pushups in "
    "the office might raise a few eyebrows).";
constexpr const char* kNothingAddedText =
    "I couldn't add an office friendly activity: your settings have no list of break activities I can add it "
    "to. Office mode stays off.";

// A key missing from the interface texts is no error: value_or() then yields the built-in English
// wording passed by the caller.
std::string menuText(const char* key, const char* builtIn) {
  return interfaceText("menuInfo", key).value_or(builtIn);
}

// The menu's check mark, when the menu has been drawn.
void showCheckMark(menuViewController& menu) {
  // Office mode can change before the menu's view is loaded. The mark is then left alone, and
  // reloadData() sets it before the next opening.
  if (!menu.isViewLoaded()) return;
  if (ui::View* mark = menu.view()->findView("boxCheckMark")) mark->setHidden(!isOfficeModeEnabled);
}

// Both directions pass through here, so the flag, the mark and the stored default change together.
// The flag comes first because showCheckMark() reads it rather than the argument.
void storeOfficeMode(menuViewController& menu, bool on) {
  isOfficeModeEnabled = on;
  showCheckMark(menu);
  os::Host::current().defaults().set(kUserdefaultsOfficeModeEnabled, os::Value::boolean(on));
}

// runModal() returns only once the alert is dismissed, so whatever a caller does next happens
// after the user has read the message.
void tell(const std::string& message) {
  ui::Alert alert;
  alert.messageText = message;
  alert.addButton(buttonOkText);
  alert.runModal();
}

}  // namespace

void menuViewController::btnEnableOfficeModeClicked(void* /*sender*/) {
  if (isOfficeModeEnabled) {
    storeOfficeMode(*this, false);
    return;
  }
  // Looked up afresh at each click. An empty list gives false as well, so it leads to the offer
  // below.
  const bool anyOfficeFriendly =
      std::any_of(arrAllbreakActivities.begin(), arrAllbreakActivities.end(),
                  [](const breakActivity& a) { return a.isOfficeFriendly == true; });
  if (anyOfficeFriendly) {
    enableOfficeMode();
    return;
  }
  ui::Alert offer;
  offer.messageText = menuText("noOfficeFriendlyActivityAlertText", kOfferText);
  offer.addButton(menuText("noOfficeFriendlyActivityButtonFirstText", kOfferAcceptText));
  offer.addButton(menuText("noOfficeFriendlyActivityButtonSecondText", kOfferDeclineText));
  // Any answer but the first button ends here, with office mode still off and the settings
  // untouched.
  if (offer.runModal() != ui::ModalResponse::firstButtonReturn) return;
  // Switched on with nothing office-friendly, every break would be empty.
  if (!addOfficeFriendlyActivityInSettings()) {
    tell(kNothingAddedText);
    return;
  }
  enableOfficeMode();
}

void menuViewController::enableOfficeMode() {
  // The alert comes before the switch: until it is dismissed, the flag and the stored default
  // still say off.
  tell(menuText("officeModeEnabledSuccessfullyText", kEnabledText));
  storeOfficeMode(*this, true);
}

bool menuViewController::addOfficeFriendlyActivityInSettings() {
  // One entry feeds both the stored document and the in-memory record, so the two describe the
  // same activity.
  const nlohmann::json entry = {
      {"name", kOfficeActivityName}, {"durationSeconds", kOfficeActivitySeconds}, {"isOfficeFriendly", true}};
  bool added = false;
  // The edit captures `added` by reference and the flag is read right after the call, so the edit
  // has to run before editStoredSettings() returns.
  editStoredSettings([&](nlohmann::json& document) {
    auto list = document.find(kSettingsBreakActivitiesKey);
    // Without the key, or with something other than a list of objects under it, the document stays
    // as it was and `added` stays false.
    if (list == document.end() || !isObjectList(*list)) return;
    list->push_back(entry);
    added = true;
  });
  // Also when the document could not be stored: the activity then lasts for this run.
  if (added) {
    breakActivity record = breakActivityFromJson(entry);
    record.logQuantityQuestion = "";
    arrAllbreakActivities.push_back(std::move(record));
  }
  return added;
}

}  // namespace app
