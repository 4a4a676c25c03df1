// Meetings: the call look of the status button, the offer of the meetings focus type while one
// of its applications runs during a call, and the end of that block when the call is over.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/AVMonitor.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/ui/alert.h"
#include "platform/ui/color.h"
#include "platform/ui/window.h"

namespace app {

namespace {

constexpr const char* kOfferTitle =
    "It looks like you're in a meeting. Will you need to use other apps during the meeting? If not, I can "
    "block "
    "everything else to help you concentrate.";
constexpr const char* kOfferSubTitle =
    "On selecting \"Block everything else\" the app will start \"Meetings\" focus mode.";
constexpr const char* kOfferBlockButton = "Block everything else";
constexpr const char* kOfferCancelButton = "It's ok for me to use other apps during this meeting";

std::shared_ptr<ui::Alert> makeMeetingOffer() {
  const nlohmann::json* texts = objectIn(interfaceSection("focusInfo"), "suggestFocusInfo");
  auto alert = std::make_shared<ui::Alert>();
  alert->messageText = textIn(texts, "title").value_or(kOfferTitle);
  alert->informativeText = textIn(texts, "subTitle").value_or(kOfferSubTitle);
  alert->addButton(textIn(texts, "buttonBlockText").value_or(kOfferBlockButton));
  alert->addButton(textIn(texts, "buttonCancelText").value_or(kOfferCancelButton));
  return alert;
}

// A bundle's name without its folder and its last extension.
std::string bundleStem(const std::string& path) {
  return os::deletingPathExtension(os::lastPathComponent(path));
}

void closeIfVisible(ui::WindowController* wc) {
  if (ui::Window* window = shownWindow(wc)) window->close();
}

}  // namespace

bool AppDelegate::isInCall() {
  // The camera is asked only while the microphone is idle.
  std::shared_ptr<AVMonitor> monitor = avmonitor();
  return monitor->isMicOn() || monitor->isACameraOn();
}

std::optional<AppDelegate::MeetingMatch> AppDelegate::runningMeetingApplication() {
  const std::vector<os::RunningApplication> running = os::Host::current().workspace().runningApplications();
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    if (!arrFocusType[i].builtInMeetings()) continue;
    // The first meetings type alone decides.
    const std::optional<std::vector<std::string>>& paths = arrFocusType[i].appsArray;
    if (!paths) return std::nullopt;
    for (const std::string& path : *paths) {
      const std::string wanted = bundleStem(path);
      for (const os::RunningApplication& application : running) {
        if (!application.bundlePath) continue;
        if (equalIgnoringCase(bundleStem(*application.bundlePath), wanted))
          return MeetingMatch{i, os::lastPathComponent(path)};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void AppDelegate::checkIsMeetingsGoingOn() {
  if (!isInCall()) {
    if (focusBlock().meetingApplication() && isFocusModeOn()) focusModeFinished(false);
    if (isUserOnMeeting) {
      isUserOnMeeting = false;
      setStatusButtonPlainStyle();
    }
    for (const focusTypeEntry& entry : arrFocusType)
      if (entry.on()) setStatusButtonFocusStyle(entry);
    return;
  }
  if (isFocusModeOn()) return;
  addLog("Mic/Camera Is On");
  setStatusButtonCallStyle();
  // An offer is on screen already: this tick runs inside its modal loop.
  if (alertSuggestFocusMode && alertSuggestFocusMode->window().isVisible()) return;

  std::optional<MeetingMatch> match = runningMeetingApplication();
  if (!match) {
    isUserOnMeeting = false;
    return;
  }
  // Offered once per call.
  if (isUserOnMeeting) return;
  // Nothing opens above a cover and no block starts under one (the night, the routines, a break):
  // the offer waits until the cover goes, the call going on.
  if (isShutOffTimeGoing() || isBlockingWindowVisible()) return;
  offeredMeetingApplication = match->application;
  isUserOnMeeting = true;
  alertSuggestFocusMode = makeMeetingOffer();
  const int response = alertSuggestFocusMode->runModal();
  if (response != ui::ModalResponse::firstButtonReturn) {
    alertSuggestFocusMode.reset();
    return;
  }
  // The scheduler went on while the offer was up: the night may have begun, another block may
  // have started, the call or the meeting application may be over, the types may have changed.
  if (isShutOffTimeGoing()) {
    addLog("Meetings focus mode not started: this is Shut Off time");
    alertSuggestFocusMode.reset();
    return;
  }
  if (isFocusModeOn()) {
    addLog("Meetings focus mode not started: a focus mode is on");
    alertSuggestFocusMode.reset();
    return;
  }
  match = isInCall() ? runningMeetingApplication() : std::nullopt;
  if (!match) {
    addLog("Meetings focus mode not started: the meeting has ended");
    alertSuggestFocusMode.reset();
    return;
  }
  offeredMeetingApplication = match->application;
  startMeetingsFocusBlock(match->typeIndex, match->application);
}

void AppDelegate::startMeetingsFocusBlock(size_t typeIndex, const std::string& application) {
  // The start clears the automatic mark of the block before.
  startFocusModeOfType(static_cast<int64_t>(typeIndex), 0, "", FocusStartPath::meeting);
  alertSuggestFocusMode.reset();
  // Marked before any window closes, so nothing a close sets off keeps it from ending with the call.
  focusBlock().markMeeting(application);
  if (isPomodoroWindowLodded) closeIfVisible(pomodoroWindowControllerObj().get());
  if (focusModeStartWindowLodded) closeIfVisible(startingFocusWindowControllerObj().get());
}

void AppDelegate::setStatusButtonPlainStyle() {
  if (!statusbutton) return;
  statusbutton->setTitle("");
  statusbutton->setBackgroundColor(ui::Color::clear());
}

}  // namespace app
