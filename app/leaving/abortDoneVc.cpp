/*
 * Tells the user that the app has been aborted, waits a few seconds and then has the main view
 * controller disable it. Showing the screen does not start the wait: startTimer has to be called
 * for that, and viewWillDisappear stops it. When the time is up, the wait must still hold for
 * anything to be disabled.
 */
#include "app/leaving/abortDoneVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/abort_road.h"
#include "app/routine/ViewController.h"
#include "app/shared/controllers.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "platform/os/host.h"
#include "platform/ui/backend.h"

namespace app {

namespace {

constexpr const char* kTitle = "Aborted";
constexpr const char* kSubTitle =
    "You\u2019ve successfully aborted Quorvel. The app won\u2019t show habit prompts until you activate it "
    "again "
    "from the menu icon. If you aborted it because of a problem with the app, please email";
// Where the desktop shows no status item, a second start is the way back on.
constexpr const char* kSubTitleWithoutIcon =
    "You’ve successfully aborted Quorvel. The app won’t show habit prompts until you activate it "
    "again: start Quorvel again from your applications. If you aborted it because of a problem with the "
    "app, please email";

}  // namespace

void showCryingMascot(ui::ImageView& view) {
  // Setting no image also removes one that the view had before.
  if (kIsReducedMotion) {
    view.setImage(std::nullopt);
    return;
  }
  view.setImage(ui::Image::named("Crying_small", true));
  view.setAnimates(true);
}

void abortDoneVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("abortDoneVc");
  imgViewGif = std::make_shared<ui::ImageView>(ui::Rect(260, 230, 80, 80));
  imgViewGif->setIdentifier("imgViewGif");
  root->addSubview(imgViewGif);
  lblTitle = makeLabel("lblTitle", ui::Rect(20, 180, 560, 40));
  lblTitle->setAlignment(ui::TextAlignment::center);
  root->addSubview(lblTitle);
  lblSubTitle = makeLabel("lblSubTitle", ui::Rect(20, 80, 560, 90));
  lblSubTitle->setAlignment(ui::TextAlignment::center);
  root->addSubview(lblSubTitle);
  layOutOnScreen(*root, ColumnTop::kept);
  setView(std::move(root));
}

void abortDoneVc::viewDidLoad() {
  const bool iconShows = ui::backend().statusItemsShow();
  lblTitle->setStringValue(kTitle);
  // Each subtitle ends in "please email", so the address has to follow it directly.
  lblSubTitle->setStringValue(std::string(iconShows ? kSubTitle : kSubTitleWithoutIcon) + " " + emailID);
  const nlohmann::json* done = objectIn(interfaceSection("abortInfo"), "abortDoneInfo");
  if (auto text = textIn(done, "title")) lblTitle->setStringValue(*text);
  // The document's subtitle is used only where the status icon shows; elsewhere it would replace
  // the built-in text that explains the way back without an icon.
  if (auto sub = textIn(done, "subTitle"); sub && iconShows)
    lblSubTitle->setStringValue(*sub + " " + emailID);
}

void abortDoneVc::viewWillAppear() { showCryingMascot(*imgViewGif); }

// Leaving the screen before the time is up therefore disables nothing.
void abortDoneVc::viewWillDisappear() { countDown.stop(); }

void abortDoneVc::startTimer() {
  wait_.began();
  // stillHolds() is asked at the end of the count, since a sleep or another screen can come in
  // between.
  countDown.start(kAbortDoneSeconds, nullptr, [this] {
    if (!wait_.stillHolds()) return;
    // Off until Reactivate: a deadline an emergency left behind (a kill between its two writes)
    // must not end this deactivation.
    emergencyDeactivation().forget();
    // Comes last because disableApp relaunches the app, and the emergency's deadline has to be
    // forgotten by then.
    if (auto vc = mainViewControllerObj()) vc->disableApp();
  });
}

}  // namespace app
