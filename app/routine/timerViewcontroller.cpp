/*
 * Builds the countdown screen and drives a single count from its start to its end. Starts and
 * resumes first drop the running tick, then set up their state and meet in runCount(), which loads
 * the video, writes the title and first label, and posts the making of the tick.
 * performTimerCount() moves currentTimer up to totalDuration, and endAction() then hands over to
 * the main view controller by currentState. Work that must die with its count goes through tick_,
 * while label writes are told apart by labelGeneration_.
 */
#include "app/routine/timerViewcontroller.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/routine/ViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/routine_runner.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/power_assertions.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/host.h"
#include "platform/os/url.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"

namespace app {

namespace {

constexpr double kTickInterval = 1.0;

// The record's applications opened and their checks started, then the blocking window made
// invisible (not closed) and the cover windows removed. False when none could be opened: the
// blocking window stays and times it.
bool enterApplicationMode() {
  Shell* d = shell();
  // A missing shell counts as nothing opened. The windows are touched only after this test, so a
  // failed attempt leaves the blocking window on screen for the count.
  if (!d || !d->startTimerActivitiesAllowedApp()) return false;
  hideBlockingWindow();
  hideBlankWindowInSecondaryMonitor();
  return true;
}

}  // namespace

// Both records are cleared, with or without a shell, so a caller need not know whether a habit or
// an activity was running.
void leaveApplicationMode() {
  if (Shell* d = shell()) d->stopTimerActivitiesChecks();
  currentHabitPlaying.reset();
  currentActivityPlaying.reset();
}

namespace {

// The cast is unchecked: pass only a weak pointer taken from a timerViewcontroller. The result is
// null once the controller is gone, so test it before use.
std::shared_ptr<timerViewcontroller> locked(const std::weak_ptr<ui::Responder>& weak) {
  return std::static_pointer_cast<timerViewcontroller>(weak.lock());
}

}  // namespace

std::optional<std::string> embeddedVideoAddress(const std::string& address) {
  std::string text = replacingOccurrences(address, "watch?v=", "embed/");
  // The "?" is looked for after the rewrite, because the rewrite removes the one in "watch?v=". So
  // "watch?v=abc" ends as "embed/abc?autoplay=1", while "clip?x=1" ends as "clip?x=1&autoplay=1".
  text += text.find('?') != std::string::npos ? "&autoplay=1" : "?autoplay=1";
  std::optional<os::Url> url = os::Url::parse(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) return std::nullopt;
  return text;
}

bool sameAddress(const std::string& a, const std::string& b) {
  std::optional<os::Url> x = os::Url::parse(a), y = os::Url::parse(b);
  // One unparsable side is enough to fall back to comparing the plain texts. Otherwise only the
  // host ignores case here; path and query must match exactly.
  if (!x || !y) return a == b;
  auto path = [](const os::Url& u) { return u.path.empty() ? std::string("/") : u.path; };
  return x->scheme == y->scheme && lowercased(x->host) == lowercased(y->host) && x->port == y->port &&
         path(*x) == path(*y) && x->query == y->query;
}

// The entry is returned unrewritten because loadWebViewTo() does the rewriting itself; a rewritten
// one would get its autoplay parameter twice.
std::optional<std::string> firstVideoAddress(const std::vector<std::string>& urls) {
  for (const std::string& u : urls)
    if (embeddedVideoAddress(u)) return u;
  return std::nullopt;
}

void timerViewcontroller::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("timerViewcontroller");

  webView = ui::WebView::make(ui::Rect(80, 70, 320, 180));
  webView->setIdentifier("webView");
  webView->setHidden(true);
  // The controller owns the web view, which holds this callback. A shared pointer in the capture
  // would close a cycle and keep both alive.
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  webView->didFailNavigation = [weak](const std::string& url, const std::string& error) {
    if (auto self = locked(weak)) self->videoDidFail(url, error);
  };
  root->addSubview(webView);

  imgViewGif = std::make_shared<ui::ImageView>(ui::Rect(190, 130, 100, 100));
  imgViewGif->setIdentifier("imgViewGif");
  root->addSubview(imgViewGif);

  lblTitle = ui::TextField::label("");
  lblTitle->setIdentifier("lblTitle");
  lblTitle->setFrame(ui::Rect(20, 60, 440, 40));
  root->addSubview(lblTitle);

  lblTimer = ui::TextField::label("00:00");
  lblTimer->setIdentifier("lblTimer");
  lblTimer->setFrame(ui::Rect(190, 10, 100, 40));
  root->addSubview(lblTimer);

  layOutOnScreen(*root);
  setView(std::move(root));
}

// --- starts ------------------------------------------------------------------------------------

void timerViewcontroller::startTimerHabit(int64_t durationSeconds, const std::optional<std::string>& url,
                                          const std::string& name, const habit& currentHabit) {
  (void)view();
  // This has to come before the new assertion is created, since stopTick() releases the assertion
  // as well; the other way round the count would run without one.
  stopTick();
  createDisplaySleepAssertion();
  currentHabitPlaying = currentHabit;
  // The record is set before this line because enterApplicationMode() opens the applications of
  // the current record. It is taken back when the habit does not ask for applications or none
  // could be started.
  if (currentHabit.openSpecificApps != true || !enterApplicationMode()) currentHabitPlaying.reset();
  setGifImage();
  lastActivityPerformedTime = os::Host::current().clock().now();
  // Zeroed before runCount(), whose first label already subtracts it. The resume methods leave it
  // alone, and that is what makes them continue.
  currentTimer = 0;
  runCount(url, name, durationSeconds);
}

void timerViewcontroller::startTimerActivity(int64_t durationInSeconds, const std::string& name,
                                             const std::optional<std::string>& url,
                                             const std::optional<std::string>& question,
                                             const breakActivity& currentActivity, bool logQuantity) {
  (void)view();
  stopTick();
  createDisplaySleepAssertion();
  logActivityQuantity = logQuantity;
  currentActivityPlaying = currentActivity;
  if (currentActivity.openSpecificApps != true || !enterApplicationMode()) currentActivityPlaying.reset();
  setGifImage();
  // runCount() reads none of these four fields; it gets its address, name and length as arguments.
  logQuantityQuestion = question;
  currentActicityTitle = name;
  currentDurationInSeconds = durationInSeconds;
  currentUrl = url;
  lastActivityPerformedTime = os::Host::current().clock().now();
  currentTimer = 0;
  runCount(url, name, durationInSeconds);
}

// The duration is the full length of the count, not what is left. With 300 passed and currentTimer
// at 120, the label restarts at 03:00 and 180 ticks remain.
void timerViewcontroller::resumeTimerHabit(int64_t durationSeconds, const std::optional<std::string>& url,
                                           const std::string& name) {
  (void)view();
  stopTick();
  createDisplaySleepAssertion();
  runCount(url, name, durationSeconds);
}

void timerViewcontroller::resumeTimerActivity(int64_t durationInSeconds, const std::string& name,
                                              const std::optional<std::string>& url) {
  // Resuming does not depend on the kind of count, so both share one path. Mind that the name and
  // address arguments swap places.
  resumeTimerHabit(durationInSeconds, url, name);
}

void timerViewcontroller::startBreathing() {
  (void)view();
  // A count left running before it keeps neither its tick nor its assertion.
  stopTick();
  setGifImage();
  // Without an intro activity a default habit stands in. A missing duration becomes 0, which ends
  // the count on its first tick.
  const habit intro = introActivity.value_or(habit{});
  currentTimer = 0;
  runCount(firstVideoAddress(intro.urlsArray), intro.name.value_or(""), intro.durationSeconds.value_or(0));
}

// --- the count ---------------------------------------------------------------------------------

void timerViewcontroller::runCount(const std::optional<std::string>& url, const std::string& name,
                                   int64_t duration) {
  loadWebViewTo(url);
  setTitle(name);
  // Set before showRemaining(), which needs it for the label. That label appears at once instead
  // of a second later with the first tick.
  totalDuration = duration;
  showRemaining();
  scheduleTick();
}

void timerViewcontroller::setTitle(const std::string& name) {
  lblTitle->setStringValue(replacingOccurrences(doSomeActivityText, "<ACTIVITY>", name));
}

void timerViewcontroller::showRemaining() {
  // Label writes still queued by an earlier count carry the old number and fail the comparison in
  // performTimerCount(), so they cannot overwrite the text set here.
  ++labelGeneration_;
  lblTimer->setStringValue(durationText(totalDuration - currentTimer, DurationForm::countDown));
}

void timerViewcontroller::scheduleTick() {
  // Set before the tick exists, so isCounting() already answers yes in the gap until the posted
  // work has run.
  counting_ = true;
  tick_.post([this] { tick_.start(kTickInterval, true, [this] { performTimerCount(); }); });
}

void timerViewcontroller::performTimerCount() {
  // For a duration of 3 the label starts at 00:03, the ticks bring currentTimer to 1, 2 and 3 with
  // 00:02, 00:01 and 00:00, and the third tick ends the count.
  ++currentTimer;
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // The text is worked out now and carried along, so a late write still shows the second of its
  // own tick. The weak pointer lets the controller go away while a write is queued.
  os::DispatchQueue::main().async(
      [weak, labels = labelGeneration_,
       text = durationText(totalDuration - currentTimer, DurationForm::countDown)] {
        auto self = locked(weak);
        if (self && self->labelGeneration_ == labels) self->lblTimer->setStringValue(text);
      });
  if (currentTimer < totalDuration) return;
  tick_.finish();
  releaseDisplaySleepAssertion();
  counting_ = false;
  // Posted through tick_ so that stopTick() can still drop it. During this wait isCounting()
  // already answers no, although the end has not been handled yet.
  tick_.post([this] { endAction(); }, os::MainQueueTimer::Via::globalQueue);
}

void timerViewcontroller::endAction() {
  // Done before the state is checked, so the video stops whichever way the count ends, and before
  // the handover, so a count started from there would not have its own page blanked.
  loadBlankUrl();
  // The night or the morning took the window from this count: it finishes nothing.
  if (!countRuns()) return leaveApplicationMode();
  std::shared_ptr<app::ViewController> vc = mainViewControllerObj();
  if (!vc) return;
  // The kind of count is read from currentState now, not remembered from the start method. A state
  // outside these four finishes nothing.
  switch (currentState) {
    case CURRENTSTATE::_MORNING_HABIT_:
      vc->morningHabitOver();
      break;
    case CURRENTSTATE::_EVENING_HABIT_:
      vc->eveningHabitOver();
      break;
    case CURRENTSTATE::_ACTIVITY_:
      vc->activityOver();
      break;
    case CURRENTSTATE::_BREATHING_:
      vc->breathingOver();
      break;
    default:
      break;
  }
}

// --- stops -------------------------------------------------------------------------------------

void timerViewcontroller::stopTick() {
  // The web view is left out on purpose of this shared step: a start or resume goes on to
  // runCount(), which decides what the view shows next.
  tick_.stop();
  counting_ = false;
  releaseDisplaySleepAssertion();
}

void timerViewcontroller::stopTimerCount() {
  (void)view();
  stopTick();
  if (!webView->isHidden()) loadBlankUrl();
  // A count in the user's applications keeps no check of them once it is stopped.
  leaveApplicationMode();
}

// --- media -------------------------------------------------------------------------------------

void timerViewcontroller::loadWebViewTo(const std::optional<std::string>& url) {
  (void)view();
  // No address and an unusable address become the same case from here on.
  std::optional<std::string> address = url ? embeddedVideoAddress(*url) : std::nullopt;
  if (!address) {
    // Hiding loads no other page and leaves webViewUrl at its earlier value, which is why
    // videoDidFail() tests for a hidden view first.
    webView->setHidden(true);
    return;
  }
  webView->setHidden(false);
  webView->load(ui::UrlRequest{*address, ui::UrlRequest::CachePolicy::useProtocolCachePolicy, 60});
  // Read back from the view rather than copied from the request, so that failure reports are
  // compared with the view's own account of its address.
  webViewUrl = webView->url();
}

void timerViewcontroller::videoDidFail(const std::string& url, const std::string& error) {
  // A late report of a page the view has left changes nothing.
  if (webView->isHidden() || webViewUrl == ui::kBlankPageAddress || !sameAddress(url, webViewUrl)) return;
  // The count itself goes on. Once hidden, the view makes the test above reject further reports,
  // so one failed page is logged once.
  webView->setHidden(true);
  addLog("video page not loaded, its panel hidden: " + webViewUrl + ": " + error);
}

void timerViewcontroller::loadBlankUrl() {
  (void)view();
  webView->load(
      ui::UrlRequest{ui::kBlankPageAddress, ui::UrlRequest::CachePolicy::useProtocolCachePolicy, 60});
  // With the blank address recorded, a late failure report for the previous video is ignored by
  // videoDidFail().
  webViewUrl = webView->url();
}

void timerViewcontroller::setGifImage() {
  (void)view();
  if (kIsReducedMotion) {
    // Cleared rather than skipped, since an earlier call may have left an image in the view.
    imgViewGif->setImage(std::nullopt);
    return;
  }
  const std::vector<std::string>& names = newGifsNamesArray;
  // The empty list is handled first because a draw from zero names has no valid index.
  const std::string name =
      names.empty() ? std::string()
                    : names[os::Host::current().random().uniform(static_cast<uint32_t>(names.size()))];
  // A name the bundle does not hold loads no image.
  std::optional<ui::Image> image;
  if (!name.empty() && os::Host::current().bundle().pathForResource(name, "gif"))
    image = ui::Image::named(name, true);
  // Set even when nothing was found: an empty image removes the animation of the previous count.
  imgViewGif->setImage(image);
  imgViewGif->setAnimates(true);
}

}  // namespace app
