#pragma once
// The habit and activity timer screen (scene "timerViewcontroller"); its root view is named
// "timerViewcontroller". It counts one habit, break activity or the breathing exercise down once a
// second and then hands back to the blocking window's end operation for currentState.
//
// Promises (main queue only):
//  - The tick is a repeating 1-second timer on the main run loop in the common modes, made on the
//    main queue after the start returns; the count ends on the tick where currentTimer reaches
//    totalDuration (the first tick for a duration of 0 or less). Each tick posts its label write;
//    the last one (00:00) is posted before the end action, so it shows first.
//  - lblTimer shows the remaining time as "MM:SS" of the remainder modulo an hour, never negative.
//  - One count at a time: every start and resume first stops a running tick and releases a held
//    display-sleep assertion. A habit or break-activity count holds exactly one assertion while it
//    runs (the breathing exercise none); the end of the count and stopTimerCount() release it.
//  - Work a count has posted (the tick's creation, the end action) does nothing once that count
//    has been stopped or replaced: an end action already on its way when an abort stopped the
//    count never runs, so no habit is finished twice. A label write is dropped only by a newer
//    count: a stop keeps the last one.
//  - The video: the web view loads only http and https addresses (rewritten to play embedded at
//    once); anything else hides it like no address. A video page that fails to load hides the
//    panel for the rest of the count and says so in the debug log, with the engine's reason. The mascot
//    animation is one of newGifsNamesArray drawn with the host's random, none under kIsReducedMotion.
//  - Application mode (openSpecificApps): the allowed applications are started, then the
//    blocking window is made invisible and the cover windows removed; the end operation brings it
//    back. When none of them can be started the count runs on the blocking window as any other,
//    without the habit's or activity's record (currentHabitPlaying, currentActivityPlaying).
//  - The end of a count acts only while the screen pair still says a count runs (countRuns()): a
//    count that outlived its road (the night or the morning took the window meanwhile) stops its
//    video and lets go of its assertion, and finishes nothing, writes no row.
//  - stopTimerCount() ends a count in the user's applications as one on the blocking window, and
//    its application mode with it (leaveApplicationMode()).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/records.h"
#include "platform/os/main_queue_timer.h"
#include "platform/os/runloop.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/web_view.h"

namespace app {

// The address the web view loads for a video address: "watch?v=" becomes "embed/" and autoplay is
// asked for ("&autoplay=1" after a "?", else "?autoplay=1"); nullopt when the result is no http
// or https URL with a host.
std::optional<std::string> embeddedVideoAddress(const std::string& address);
// Whether two addresses name one page as an engine reports it (host in any case, an empty path
// as "/"); texts that are no URL only when equal.
bool sameAddress(const std::string& a, const std::string& b);
// The first entry of `urls` that embeddedVideoAddress accepts (as written); nullopt when none.
std::optional<std::string> firstVideoAddress(const std::vector<std::string>& urls);

// The application mode of a habit or break activity ended: its checks of the front application
// and the browsers stopped, its record (currentHabitPlaying, currentActivityPlaying) cleared.
void leaveApplicationMode();

class timerViewcontroller : public ui::ViewController {
 public:
  void loadView() override;

  // --- outlets
  std::shared_ptr<ui::WebView> webView;
  std::shared_ptr<ui::TextField> lblTimer;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::ImageView> imgViewGif;

  // --- fields
  // Seconds counted so far (counts up) and the count's length.
  int64_t currentTimer = 0;
  int64_t totalDuration = 0;
  // The running break activity (written only by startTimerActivity).
  std::string currentActicityTitle;
  int64_t currentDurationInSeconds = 0;
  std::optional<std::string> currentUrl;
  std::optional<std::string> logQuantityQuestion;
  bool logActivityQuantity = false;
  // The address the web view shows.
  std::string webViewUrl;

  // --- starts
  void startTimerHabit(int64_t durationSeconds, const std::optional<std::string>& url,
                       const std::string& name, const habit& currentHabit);
  void startTimerActivity(int64_t durationInSeconds, const std::string& name,
                          const std::optional<std::string>& url, const std::optional<std::string>& question,
                          const breakActivity& currentActivity, bool logQuantity);
  // Continue a stopped count from the seconds already counted (a new assertion, the video again);
  // the application mode, the animation and the break-activity fields stay.
  void resumeTimerHabit(int64_t durationSeconds, const std::optional<std::string>& url,
                        const std::string& name);
  void resumeTimerActivity(int64_t durationInSeconds, const std::string& name,
                           const std::optional<std::string>& url);
  // The first-run breathing exercise from introActivity (no assertion, no application mode).
  void startBreathing();

  // The tick.
  void performTimerCount();

  // --- stops
  // The stop from outside (the abort button, AppDelegate.abortAllProcess()): the tick stopped,
  // the assertion released, a shown video blanked, and whatever the count has posted dropped;
  // currentTimer is kept for a resume.
  void stopTimerCount();
  // Whether a count runs (its tick made or about to be).
  bool isCounting() const { return counting_; }

  // --- media
  // Shows the video of `url`, or hides the web view when there is none or it is not http(s).
  void loadWebViewTo(const std::optional<std::string>& url);
  // Loads "about:blank", which stops playback; the web view's visibility stays.
  void loadBlankUrl();
  // The engine's report that the page at `url` did not load.
  void videoDidFail(const std::string& url, const std::string& error);
  // The mascot animation, or no image under reduced motion.
  void setGifImage();

 private:
  // Shows the video and the title, then counts up to `duration` from currentTimer.
  void runCount(const std::optional<std::string>& url, const std::string& name, int64_t duration);
  void setTitle(const std::string& name);
  void showRemaining();
  void scheduleTick();
  void endAction();
  // Stops the tick and lets go of the assertion (no web view change).
  void stopTick();

  // Advanced by every start and resume: a label write of an older count never overwrites the
  // newer count's label.
  uint64_t labelGeneration_ = 0;
  bool counting_ = false;
  // One arming a count: every start, resume and stop drops what an older count has posted.
  os::MainQueueTimer tick_{"activityTick", os::MainQueueTimer::Runs::onMainRunLoop, os::RunLoopMode::Common};
};

}  // namespace app
