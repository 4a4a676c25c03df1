/*
 * Supplies the answers a person would give to alerts and file panels, and records those dialogs
 * and the windows' changes as events. An answer comes from a first-in, first-out queue, or failing
 * that from a handler for unanswered dialogs; with neither, an error is recorded and a default
 * stands in. Modal and sheet alerts share one answering routine, which yields a button index, or
 * -1 when the alert ended before its answer. Modal runs keep the main loop in its modal state
 * while the answer is found.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_host.h"
#include "platform/ui/alert.h"
#include "platform/ui/controller.h"
#include "platform/ui/window.h"

namespace sim {

// Takes the first name there is: the controller's class, then the window's role, then "cover" for
// a window with neither.
std::string windowName(ui::Window& window) {
  if (ui::WindowController* wc = window.windowController()) return wc->className();
  if (!window.role().empty()) return window.role();
  return "cover";
}

// --- alerts and panels -----------------------------------------------------------------------

void SimHost::queueAlertAnswer(int buttonIndex) { alertAnswers_.emplace_back(buttonIndex); }

// An empty function is dropped here, because answerAlert calls a queued responder without checking
// it.
void SimHost::queueAlertResponder(std::function<int(ui::Alert&)> responder) {
  if (responder) alertAnswers_.emplace_back(std::move(responder));
}

void SimHost::setUnansweredAlertHandler(std::function<int(ui::Alert&)> handler) {
  unansweredAlert_ = std::move(handler);
}

void SimHost::queuePanelAnswer(std::optional<std::vector<std::string>> paths) {
  panelAnswers_.push_back(std::move(paths));
}

void SimHost::setUnansweredPanelHandler(
    std::function<std::optional<std::vector<std::string>>(ui::OpenPanel&)> handler) {
  unansweredPanel_ = std::move(handler);
}

int SimHost::answerAlert(ui::Alert& alert) {
  int answer = 0;
  if (!alertAnswers_.empty()) {
    // Moved out and popped before a responder runs, so the responder can queue further answers
    // without disturbing its own.
    AlertAnswer next = std::move(alertAnswers_.front());
    alertAnswers_.pop_front();
    if (auto* index = std::get_if<int>(&next)) {
      answer = *index;
    } else {
      answer = std::get<std::function<int(ui::Alert&)>>(next)(alert);
    }
  } else if (unansweredAlert_) {
    answer = unansweredAlert_(alert);
    if (answer == kAlertEnded) {
      record("alertEnded", Event{{"message", alert.messageText}});
      return -1;
    }
  } else {
    recordError("alert", "unanswered alert: " + alert.messageText);
    answer = 0;
  }
  // The program ended it meanwhile (a cover came): whatever was to answer it comes too late.
  if (!alert.window().isVisible()) {
    record("alertEnded", Event{{"message", alert.messageText}});
    return -1;
  }
  // A negative answer hands the choice to the alert's own chosenIndex; with none chosen it becomes
  // button 0.
  if (answer < 0) answer = alert.chosenIndex().value_or(0);
  std::size_t count = std::max<std::size_t>(alert.buttonTitles().size(), 1);  // none added: one "OK"
  // An index out of range is reported but still returned as it is: with two buttons, 2 records an
  // error and the caller gets 2.
  if (static_cast<std::size_t>(answer) >= count)
    recordError("alert", "button " + std::to_string(answer) + " is not one of the " + std::to_string(count) +
                             " of: " + alert.messageText);
  record("alertAnswer", Event{{"button", answer}});
  return answer;
}

namespace {
Event alertFields(ui::Alert& alert) {
  Event buttons = Event::array();
  for (const auto& title : alert.buttonTitles()) buttons.push_back(title);
  return Event{{"message", alert.messageText}, {"informative", alert.informativeText}, {"buttons", buttons}};
}
}  // namespace

int SimHost::runModalAlert(ui::Alert& alert) {
  record("alert", alertFields(alert));
  // Pushed before the answer is sought, so that a responder or handler runs in the Modal state;
  // each push needs its pop below.
  executor_.pushMainState(os::MainLoopState::Modal);
  int answer = answerAlert(alert);
  executor_.popMainState();
  return answer;
}

void SimHost::beginSheetAlert(ui::Alert& alert, ui::Window& /*parent*/, std::function<void(int)> completion) {
  record("alert", alertFields(alert));
  // The answer is settled at once, but the completion is queued on the main queue instead of being
  // called here. It also gets the -1 of an alert that ended.
  int answer = answerAlert(alert);
  if (completion) {
    executor_.async(os::DispatchQueue::Kind::Main,
                    [completion = std::move(completion), answer] { completion(answer); });
  }
}

std::optional<std::vector<std::string>> SimHost::runModalPanel(ui::OpenPanel& panel) {
  record("panel", Event{{"prompt", panel.prompt},
                        {"message", panel.message},
                        {"files", panel.canChooseFiles},
                        {"folders", panel.canChooseDirectories},
                        {"multiple", panel.allowsMultipleSelection}});
  executor_.pushMainState(os::MainLoopState::Modal);
  std::optional<std::vector<std::string>> answer;
  if (!panelAnswers_.empty()) {
    answer = std::move(panelAnswers_.front());
    panelAnswers_.pop_front();
  } else if (unansweredPanel_) {
    answer = unansweredPanel_(panel);
  } else {
    recordError("panel", "unanswered panel: " + (panel.message.empty() ? panel.title : panel.message));
  }
  // The program ended it meanwhile (a cover came): cancelled, whatever was to answer it.
  if (!panel.window().isVisible()) answer.reset();
  // A queued nullopt, an unanswered panel and a panel that ended meanwhile all arrive here without
  // a value and are recorded as a cancel.
  record("panelAnswer", answer ? Event{{"paths", *answer}} : Event{{"cancel", true}});
  executor_.popMainState();
  return answer;
}

void SimHost::windowVisibilityChanged(ui::Window& window, bool visible) {
  // Once the host is ending, windows going away are neither recorded nor given web pages.
  if (ending_) return;
  if (visible && window.contentView()) webPages_->attach(*window.contentView());
  record("window", Event{{"window", windowName(window)}, {"visible", visible}, {"level", window.levelKey()}});
}

void SimHost::viewControllerAppearance(ui::ViewController& vc, ui::Window& window, bool appeared) {
  if (ending_) return;
  if (appeared && window.contentView()) webPages_->attach(*window.contentView());
  record(appeared ? "appear" : "disappear",
         Event{{"controller", vc.className()}, {"window", windowName(window)}});
}

}  // namespace sim
