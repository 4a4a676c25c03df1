// The simulated host: program instances, defaults across a relaunch, network routes, the machine
// and the transcript.
#include "platform/sim/sim_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/calendar.h"
#include "platform/os/network.h"
#include "platform/os/runloop.h"
#include "platform/sim/typed_value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/controller.h"
#include "platform/ui/window.h"

namespace {

using os::DispatchQueue;
using os::Value;
using Kind = sim::VirtualExecutor::ContextKind;

// The smallest program: counts its launches; its delegate agrees to terminate.
struct TinyProgram {
  int resets = 0;
  int delegates = 0;
  // Both lambdas hold this, and a relaunch runs them again, so the object has to stay where it is
  // for as long as the host may start the program.
  ui::Program program() {
    return ui::Program{[this] { ++resets; },
                       [this] {
                         ++delegates;
                         return std::make_shared<ui::ApplicationDelegate>();
                       }};
  }
};

// Copies the matching entries in transcript order. The result is a snapshot: events recorded after
// the call are not in it, so a test asks again after each further step.
std::vector<sim::Event> eventsNamed(const sim::SimHost& host, const std::string& name) {
  std::vector<sim::Event> out;
  for (const auto& e : host.events())
    if (e["event"] == name) out.push_back(e);
  return out;
}

// Only queues the work: nothing ends until the host next runs its main queue, so a caller can arm
// more things, or move time on, after this returns. The flag is captured by value because the item
// runs after the call is over.
void terminateFromMain(bool relaunch) {
  DispatchQueue::main().async([relaunch] {
    // The relaunch has to be asked for while the instance still runs. This order also puts the
    // relaunch entry before the exit entry in the transcript.
    if (relaunch) os::Host::current().relaunch();
    EXPECT_TRUE(ui::Application::shared().terminate());
  });
}

TEST(SimHostTranscript, EventsCarryLocalWallTimeWithMilliseconds) {
  struct Case {
    const char* zone;
    double step;
    int steps;
    double jump;
    const char* t;
  };
  // Each machine starts at 08:00 UTC. Berlin in January is one hour ahead, so 0.125 s later it
  // reads 09:00:00.125. New York is five hours behind: 03:00:00, plus 2 s, less the 3600 s jump,
  // gives 02:00:02.
  const Case cases[] = {
      {"UTC", 1.25, 1, 0, "2024-01-01 08:00:01.250"},
      {"Europe/Berlin", 0.125, 1, 0, "2024-01-01 09:00:00.125"},
      {"UTC", 0.1, 10, 0, "2024-01-01 08:00:01.000"},  // 0.999999... s of steps is still one second
      {"America/New_York", 2, 1, -3600, "2024-01-01 02:00:02.000"},
  };
  for (const auto& c : cases) {
    sim::MachineOptions options;
    options.timeZone = c.zone;
    sim::SimHost host(options);
    // One call per step, so that the rounding error of ten times 0.1 really adds up; a single
    // advance of 1.0 would not show it.
    for (int i = 0; i < c.steps; ++i) host.advance(c.step);
    host.jumpWallClock(c.jump);
    os::Host::current().console().print("hello");
    // Neither passing time nor a jump of the wall clock leaves an entry, and no program was
    // launched, so the printed line stands alone.
    ASSERT_EQ(host.events().size(), 1u);
    // The whole dump is compared, so the order of the keys is held fixed along with their values.
    EXPECT_EQ(host.events()[0].dump(),
              std::string(R"({"t":")") + c.t + R"(","event":"stdout","text":"hello"})")
        << c.zone;
  }
}

TEST(SimHostTranscript, CalendarsAndFormatsFollowEachMachinesZoneAndLocale) {
  // Machines one after another on one thread: each one's zone and locale, never the last one's.
  struct Case {
    const char* zone;
    const char* locale;
    int hour;
    const char* month;
  };
  // The clock reads 08:00 UTC on each machine: 9 in Berlin (+1), 3 in New York (-5), 13 in Kolkata
  // (+5:30, so 13:30). The hour depends on the zone alone and the month name on the locale alone.
  // The second and third rows share a locale and differ in zone, so a zone left over from the row
  // before would show.
  const Case cases[] = {{"Europe/Berlin", "de_DE", 9, "Januar"},
                        {"America/New_York", "en_US", 3, "January"},
                        {"Europe/Berlin", "en_US", 9, "January"},
                        {"Asia/Kolkata", "de_DE", 13, "Januar"}};
  for (const auto& c : cases) {
    sim::MachineOptions options;
    options.timeZone = c.zone;
    options.locale = c.locale;
    // Built inside the loop body, so each host is gone before the next one is made. The calendar
    // and the formatter below are given no host and have to find the current machine's settings
    // themselves.
    sim::SimHost host(options);
    const os::Date now = os::Host::current().clock().now();
    EXPECT_EQ(os::Calendar::current().components(now).hour, c.hour) << c.zone << " " << c.locale;
    EXPECT_EQ(os::DateFormatter("MMMM").string(now), c.month) << c.zone << " " << c.locale;
  }
}

TEST(SimHostInstances, EveryDefaultsKindSurvivesARelaunchOneSecondLater) {
  sim::SimHost host;
  TinyProgram tiny;
  // true, 1, 1.0 and "1" are near twins that a careless store would blur into each other. The data
  // value gives its length, 2, because a plain C string would end at its leading zero byte. The
  // fraction .125 is exact in binary, so the date can be compared for equality. Being a std::map,
  // it is walked in key order, which the check of the first defaults event relies on.
  const std::map<std::string, Value> stored = {
      {"bool", Value::boolean(true)},
      {"int", Value::integer(1)},
      {"real", Value::real(1.0)},
      {"string", Value::string("1")},
      {"date", Value::date(os::Date::fromSeconds(1704096000.125))},
      {"data", Value::data(std::string("\x00\xff", 2))},
      {"array", Value::array({Value::integer(1), Value::string("a"), Value::boolean(false)})},
      {"dict", Value::dict({{"k", Value::real(0.5)}, {"nested", Value::array({})}})},
  };

  host.launch(tiny.program());
  EXPECT_TRUE(ui::Application::isRunning());
  for (const auto& [key, value] : stored) host.defaults().set(key, value);
  // Puts the end of the first instance at 2 s, which makes the relaunch due at 3 s.
  host.advance(2);
  terminateFromMain(true);
  // The target is an absolute time, not a span. The queued item ends the program at 2 s, and the
  // clock then stops a millisecond short of the relaunch, so this is the gap in which no instance
  // runs.
  host.advanceTo(2.999);
  EXPECT_FALSE(host.isProgramRunning());
  EXPECT_FALSE(ui::Application::isRunning());

  // Written on disk meanwhile by someone else: the new instance reads the store again.
  os::PlistFileDefaultsStore outside(host.folders().home + "/Library/Preferences/app.quorvel.Quorvel.plist");
  auto onDisk = outside.load();
  for (const auto& [key, value] : stored) EXPECT_EQ(onDisk[key], value) << key;
  // Saved through a separate store object while nothing runs. The new instance can see this key
  // only if it loads the file afresh; values kept in memory from the first instance would lack it.
  onDisk["between"] = Value::integer(7);
  ASSERT_TRUE(outside.save(onDisk));

  host.advanceTo(3);
  ASSERT_TRUE(host.isProgramRunning());
  EXPECT_EQ(host.instance(), 2);
  // The reset and the delegate factory each run once per launch, so state left by the first
  // instance is cleared and the second gets a delegate of its own.
  EXPECT_EQ(tiny.resets, 2);
  EXPECT_EQ(tiny.delegates, 2);
  for (const auto& [key, value] : stored) {
    auto read = host.defaults().object(key);
    ASSERT_TRUE(read) << key;
    EXPECT_EQ(*read, value) << key;
    // Checked apart from equality, so that a change of kind, say an integer coming back as a real,
    // is caught even where the two might compare equal.
    EXPECT_EQ(read->kind(), value.kind()) << key;
  }
  EXPECT_EQ(host.defaults().integer("between"), 7);
  EXPECT_EQ(host.defaults().boolean("int"), std::nullopt);  // an Int 1 is no Boolean

  // Keeps only the entries about an instance's life; the defaults entries recorded in between are
  // checked on their own below.
  std::vector<std::string> lifecycle;
  for (const auto& e : host.events()) {
    if (e["event"] == "launch" || e["event"] == "exit" || (e["event"] == "platform" && e["op"] == "relaunch"))
      lifecycle.push_back(e.dump());
  }
  EXPECT_EQ(lifecycle, (std::vector<std::string>{
                           R"({"t":"2024-01-01 08:00:00.000","event":"launch","instance":1})",
                           R"({"t":"2024-01-01 08:00:02.000","event":"platform","op":"relaunch"})",
                           R"({"t":"2024-01-01 08:00:02.000","event":"exit","instance":1})",
                           R"({"t":"2024-01-01 08:00:03.000","event":"launch","instance":2})",
                       }));
  auto defaults = eventsNamed(host, "defaults");
  // One entry for each set through the host. The key saved through the outside store adds none,
  // nor does the reload at the relaunch.
  ASSERT_EQ(defaults.size(), stored.size());
  EXPECT_EQ(
      defaults[0].dump(),
      R"({"t":"2024-01-01 08:00:00.000","event":"defaults","key":"array","value":{"array":[1,"a",false]}})");
  // A removal is recorded too, with "removed" in place of a value, and at 3 s, the time of the
  // second instance.
  host.defaults().remove("bool");
  EXPECT_EQ(eventsNamed(host, "defaults").back().dump(),
            R"({"t":"2024-01-01 08:00:03.000","event":"defaults","key":"bool","removed":true})");
}

TEST(SimHostInstances, AnEndedInstanceLeavesNoWorkBehind) {
  sim::SimHost host;
  TinyProgram tiny;
  host.launch(tiny.program());
  // Raised by whatever outlives the instance. The timers would come due at 5 s, the delayed call
  // at 3 s and the answer at 4 s, all of them within the 100 s that pass below.
  int late = 0;
  os::Timer::scheduled(
      5, true, [&](os::Timer&) { ++late; }, "tick");
  // Bears the same name as the main timer, so the count of live "tick" timers covers both. Its
  // thread is what the worker count below has to see ended.
  os::scheduledTimerOnNewThread(
      5, true, [&](os::Timer&) { ++late; }, "tick");
  os::performAfterDelay(3, [&] { ++late; });
  host.defaultCenter().addObserver("ping", nullptr, [&](const os::Notification&) { ++late; });
  // The last field is the delay in seconds before the route answers, so the request is still open
  // when the program ends.
  host.addRoute({"GET", "https://example.com/slow", 200, "late", {}, std::nullopt, 4});
  os::sendHttpRequest({"GET", "https://example.com/slow"}, [&](const os::HttpResult&) { ++late; });
  // Queued last, but run at time 0 as soon as the host advances, before the earliest of the due
  // times above.
  terminateFromMain(false);
  host.advance(100);
  // The observer was never removed by hand: ending the instance has to drop it, or this post would
  // reach it.
  host.defaultCenter().post("ping");
  EXPECT_EQ(late, 0);
  EXPECT_FALSE(host.isProgramRunning());
  EXPECT_EQ(host.virtualExecutor().liveTimerCount("tick"), 0u);
  EXPECT_EQ(host.virtualExecutor().workerCount(), 0u);
  EXPECT_EQ(eventsNamed(host, "launch").size(), 1u);  // no relaunch was asked for
}

// --- sleep ---------------------------------------------------------------------------------------

TEST(SimHostSleep, TimersKeepTheirRemainingTimeWhileTheWallClockJumps) {
  struct Case {
    const char* where;
    bool ownThread;
  };
  // The same figures have to hold whether the timer lives on the main run loop or on a worker's.
  for (const Case& c : {Case{"main run loop", false}, Case{"a thread's own run loop", true}}) {
    SCOPED_TRACE(c.where);
    sim::SimHost host;
    TinyProgram tiny;
    host.launch(tiny.program());
    // Runs what is ready without moving the clock, so the figures below still count from monotonic
    // time 0.
    host.runUntilIdle();
    const os::Date wall0 = host.wallNow();
    std::vector<double> firedAtWall;
    // Notes the wall time at which the timer fires, as seconds since wall0, so a single number
    // shows both the sleep and the timer's own wait.
    auto block = [&](os::Timer&) { firedAtWall.push_back(host.wallNow().since(wall0)); };
    if (c.ownThread) {
      os::scheduledTimerOnNewThread(60, false, block, "oneShot");
    } else {
      os::Timer::scheduled(60, false, block, "oneShot");
    }
    int wakes = 0;
    host.workspaceCenter().addObserver(os::notification_names::kDidWake, nullptr,
                                       [&](const os::Notification&) { ++wakes; });
    host.runUntilIdle();

    // Moves the wall clock by an hour and leaves the monotonic clock where it is. The timer is
    // armed for 60 s of monotonic time, so it still has all of them to go on waking.
    host.sleep(3600);
    EXPECT_EQ(wakes, 0) << "posted through the main queue, not from inside the sleep";
    host.runUntilIdle();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(host.monotonicNow(), 0);
    EXPECT_EQ(host.wallNow().since(wall0), 3600);
    // Stops a millisecond early to show that the hour asleep did not count towards the timer. It
    // then fires at monotonic 60, which is 3600 + 60 = 3660 s on the wall clock. A timer that
    // followed the wall clock would have been long overdue here.
    host.advance(59.999);
    EXPECT_TRUE(firedAtWall.empty());
    host.advance(0.001);
    EXPECT_EQ(firedAtWall, std::vector<double>{3660});
    EXPECT_EQ(host.monotonicNow(), 60);

    // The entry bears the time of falling asleep; the time of waking is in a field of its own,
    // 3600 s later.
    auto sleeps = eventsNamed(host, "sleep");
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(
        sleeps[0].dump(),
        R"({"t":"2024-01-01 08:00:00.000","event":"sleep","seconds":3600,"wake":"2024-01-01 09:00:00.000"})");
  }
}

TEST(SimHostSleep, NoInstanceHearsAWakeOfATimeBeforeItRan) {
  sim::SimHost host;
  host.sleep(90.5);  // nothing runs: only the clock and the transcript know
  TinyProgram tiny;
  host.launch(tiny.program());
  int wakes = 0;
  // Registered before the queue first runs, so a wake notice left waiting from the sleep would be
  // heard here and counted.
  host.workspaceCenter().addObserver(os::notification_names::kDidWake, nullptr,
                                     [&](const os::Notification&) { ++wakes; });
  host.runUntilIdle();
  EXPECT_EQ(wakes, 0);
  // 08:00:00 plus 90.5 s. The launch bears the same time, as no time passes between waking and
  // starting.
  EXPECT_EQ(eventsNamed(host, "sleep").at(0)["wake"], "2024-01-01 08:01:30.500");
  EXPECT_EQ(eventsNamed(host, "launch").at(0)["t"], "2024-01-01 08:01:30.500");
}

// --- the boot ----------------------------------------------------------------------------------

// The boot-time clock counts what passed since the boot, asleep included, whatever the wall clock
// is set to; a reboot begins another boot: a new id, the clock from 0, the program started again.
TEST(SimHostBoot, TheBootTimeClockCountsRealTimeAndARebootBeginsAnother) {
  sim::SimHost host;
  TinyProgram tiny;
  host.launch(tiny.program());
  host.runUntilIdle();
  // The same reference is read before and after the reboot, so the new boot has to show through
  // the clock object already handed out.
  os::Clock& clock = host.clock();
  const std::string firstBoot = clock.bootId();
  EXPECT_EQ(firstBoot, "sim-boot-1");
  EXPECT_EQ(clock.sinceBoot(), 0);

  host.advance(10);
  // One day back, then two days forward: the wall clock ends up a day ahead. That is why the
  // transcript below gives January 2, while the boot-time clock has counted only the 10 s that
  // really passed.
  host.setWallClock(host.wallNow().adding(-86400));
  EXPECT_EQ(clock.sinceBoot(), 10) << "a clock set back moves no real time";
  host.setWallClock(host.wallNow().adding(2 * 86400));
  EXPECT_EQ(clock.sinceBoot(), 10) << "nor one set forward";
  host.sleep(3600);
  // 10 s awake plus 3600 s asleep.
  EXPECT_EQ(clock.sinceBoot(), 3610) << "time asleep counts";
  EXPECT_EQ(clock.monotonic(), 10) << "where the monotonic clock stands still";
  EXPECT_EQ(clock.bootId(), firstBoot);

  const os::Date before = host.wallNow();
  // The argument is how long the machine stays off. The wall clock moves on by it, but neither the
  // boot-time nor the monotonic clock counts it: both begin again at 0 when the machine is back.
  host.reboot(120);
  host.runUntilIdle();
  EXPECT_EQ(clock.bootId(), "sim-boot-2");
  EXPECT_EQ(clock.sinceBoot(), 0);
  EXPECT_EQ(clock.monotonic(), 0) << "a new boot's monotonic clock starts again";
  EXPECT_EQ(host.wallNow().since(before), 120) << "the machine was off that long";
  EXPECT_TRUE(host.isProgramRunning());
  EXPECT_EQ(host.instance(), 2);
  host.advance(5);
  EXPECT_EQ(clock.sinceBoot(), 5);
  EXPECT_EQ(clock.monotonic(), 5);

  std::vector<std::string> lifecycle;
  for (const auto& e : host.events())
    if (e["event"] == "launch" || e["event"] == "exit" || e["event"] == "reboot")
      lifecycle.push_back(e.dump());
  // The wall clock went 08:00:00 + 10 s + 1 day + 1 hour = January 2, 09:00:10. The reboot entry
  // and then the exit bear that time; the launch comes 120 s later. The reboot is recorded before
  // the exit it causes.
  EXPECT_EQ(
      lifecycle,
      (std::vector<std::string>{
          R"({"t":"2024-01-01 08:00:00.000","event":"launch","instance":1})",
          R"({"t":"2024-01-02 09:00:10.000","event":"reboot","seconds":120,"boot":"2024-01-02 09:02:10.000"})",
          R"({"t":"2024-01-02 09:00:10.000","event":"exit","instance":1})",
          R"({"t":"2024-01-02 09:02:10.000","event":"launch","instance":2})",
      }));
}

// A relaunch the ended instance asked for dies with the machine: one instance comes back.
TEST(SimHostBoot, ARebootDropsARelaunchOnItsWay) {
  sim::SimHost host;
  TinyProgram tiny;
  host.launch(tiny.program());
  host.runUntilIdle();
  terminateFromMain(true);
  host.runUntilIdle();
  // The first instance is gone and its relaunch is still a second away: the moment at which the
  // reboot has to strike.
  ASSERT_FALSE(host.isProgramRunning());
  host.reboot(30);
  // Well past the second after which the dropped relaunch would have come. The boot itself started
  // instance 2; one start more would make it 3.
  host.advance(5);
  EXPECT_EQ(host.instance(), 2);
  EXPECT_TRUE(host.isProgramRunning());
}

TEST(SimHostNetwork, RoutesCompleteExactlyOnceOnTheNetworkContext) {
  sim::SimHost host;
  host.addRoute({"GET", "https://api.example.com/texts", 200, R"({"a":1})"});
  // With an error text set, the caller gets that error and no response at all; the status 0 and
  // the empty body reach nobody.
  host.addRoute(
      {"POST", "https://hooks.example.com/x", 0, "", {}, std::string("The network connection was lost.")});
  struct Case {
    os::HttpRequest request;
    int status;
    std::string body;
    std::optional<std::string> error;
  };
  // A route matches on the method and the whole URL. The third row has a known URL but the wrong
  // method, the fourth the right method but a query the route lacks; both fail as if there were no
  // server.
  const Case cases[] = {
      {{"GET", "https://api.example.com/texts"}, 200, R"({"a":1})", std::nullopt},
      {{"POST", "https://hooks.example.com/x", {}, std::string("payload")},
       0,
       "",
       "The network connection was lost."},
      {{"POST", "https://api.example.com/texts"},
       0,
       "",
       "Could not connect to the server."},  // method differs
      {{"GET", "https://api.example.com/texts?x=1"}, 0, "", "Could not connect to the server."},
  };
  for (const auto& c : cases) {
    int calls = 0;
    os::HttpResult got;
    // Starts as Main, so a callback that never ran would fail the check for the network context.
    Kind where = Kind::Main;
    os::sendHttpRequest(c.request, [&](const os::HttpResult& r) {
      ++calls;
      got = r;
      where = host.virtualExecutor().currentContextKind();
    });
    EXPECT_EQ(calls, 0) << c.request.url;  // never inside send()
    // Longer than the 30 s after which a request times out, so the request is over one way or
    // another, and a second completion would have had time to show.
    host.advance(60);
    EXPECT_EQ(calls, 1) << c.request.url;
    EXPECT_EQ(where, Kind::Network);
    EXPECT_EQ(got.error, c.error);
    // A result has either an error or a response, never both. The status and body are therefore
    // compared only when there is a response.
    EXPECT_EQ(got.response.has_value(), !c.error);
    if (got.response) {
      EXPECT_EQ(got.response->status, c.status);
      EXPECT_EQ(got.response->body, c.body);
    }
    // Nothing else is recorded after the exchange, so its entry is the last one. A request without
    // a body is written as null, not as an empty string.
    const sim::Event& http = host.events().back();
    EXPECT_EQ(http["event"], "http");
    EXPECT_EQ(http["method"], c.request.method);
    EXPECT_EQ(http["url"], c.request.url);
    EXPECT_EQ(http["body"], c.request.body ? sim::Event(*c.request.body) : sim::Event(nullptr));
  }
  // Requests that no route matched are listed as well: four sent, two of them answered by a route.
  EXPECT_EQ(host.requests().size(), 4u);
}

TEST(SimHostNetwork, DelayedHeldAndTimedOutAnswers) {
  sim::SimHost host;
  std::vector<std::pair<double, std::string>> done;
  // Makes a callback that notes when the answer came and what it was. The name is copied, since
  // the parameter is gone by the time the answer arrives; host and done belong to the test and are
  // held by reference.
  auto record = [&](std::string name) {
    return [&, name](const os::HttpResult& r) {
      done.push_back({host.monotonicNow(), name + ":" + (r.error ? *r.error : r.response->body)});
    };
  };
  host.addRoute({"GET", "http://a.example/slow", 200, "slow", {}, std::nullopt, 2});
  // Would answer at 45 s, but a request gives up after 30 s, so its caller hears a time-out at 30
  // and the body never arrives.
  host.addRoute({"GET", "http://a.example/hang", 200, "never", {}, std::nullopt, 45});
  os::sendHttpRequest({"GET", "http://a.example/slow"}, record("slow"));
  os::sendHttpRequest({"GET", "http://a.example/hang"}, record("hang"));
  host.advanceTo(1.999);
  EXPECT_TRUE(done.empty());
  host.advanceTo(2);
  // Applies to requests sent from here on. The one to the hanging route is already under way and
  // is not among the pending ones, which is why just one is listed.
  host.setHoldRequests(true);
  os::sendHttpRequest({"GET", "http://a.example/slow"}, record("held"));
  ASSERT_EQ(host.pendingRequests().size(), 1u);
  // The held request was sent at 2 s and has now waited 38 s. It ignores both its route's 2 s
  // delay and the 30 s time-out: only an explicit answer ends it.
  host.advanceTo(40);
  // An index outside the pending list is refused and leaves the list as it was. The accepted
  // answer below takes its request off the list.
  EXPECT_FALSE(host.answer(1, {}));
  EXPECT_TRUE(host.answer(0, {os::HttpResponse{204, "ok"}, std::nullopt}));
  EXPECT_TRUE(host.pendingRequests().empty());
  // Runs past 45 s, when the hanging route would have answered, so a second completion of the
  // timed-out request would show up in the list.
  host.advance(100);
  EXPECT_EQ(done, (std::vector<std::pair<double, std::string>>{
                      {2, "slow:slow"}, {30, "hang:The request timed out."}, {40, "held:ok"}}));
}

TEST(SimHostMachine, WorkspaceFollowsHidesActivationsAndTheFrontApplication) {
  sim::SimHost host;
  // A copy: changes to it take effect only when it is handed back through setMachine. The front
  // application is given by its path, not its pid.
  sim::Machine m = host.machine();
  m.runningApplications = {{"Finder", "/System/Library/CoreServices/Finder.app", 101},
                           {"Safari", "/Applications/Safari.app", 102, "com.apple.Safari"},
                           {"Mail", "/Applications/Mail.app", 103, "com.apple.mail", true},
                           {"Notes", "/Applications/Notes.app", 104}};
  m.frontApplication = "/Applications/Safari.app";
  host.setMachine(m);
  TinyProgram tiny;
  host.launch(tiny.program());
  std::vector<std::string> activations;
  host.workspaceCenter().addObserver(
      os::notification_names::kDidActivateApplication, nullptr, [&](const os::Notification&) {
        // The name is read when the notice is delivered, not when the switch happens. The queue
        // therefore has to run after each switch below; with two switches waiting, both notices
        // would give the later name.
        activations.push_back(host.workspace().frontmostApplication()->localizedName);
      });
  os::Workspace& ws = host.workspace();
  EXPECT_EQ(ws.frontmostApplication()->pid, 102);
  EXPECT_EQ(ws.frontmostApplication()->bundleIdentifier, "com.apple.Safari");

  EXPECT_TRUE(ws.hide(102));
  // An unknown pid is refused but still recorded, with an empty name.
  EXPECT_FALSE(ws.hide(999));
  EXPECT_TRUE(activations.empty());  // told via the main queue
  host.runUntilIdle();
  // The front goes to pid 104, neither to the hidden 103 nor to 101, which stands earlier in the
  // list.
  EXPECT_EQ(ws.frontmostApplication()->localizedName, "Notes");  // Mail is hidden: skipped

  ws.activateSelf();
  host.runUntilIdle();
  EXPECT_TRUE(ws.isSelfActive());
  EXPECT_EQ(ws.frontmostApplication()->pid, host.ownPid());
  EXPECT_EQ(ws.frontmostApplication()->bundlePath, host.bundle().path);
  host.setFrontApplication("/Applications/Xcode.app");  // not among the running ones
  host.runUntilIdle();
  EXPECT_FALSE(ws.isSelfActive());
  // With no running entry to take a name from, the name is the last part of the path without its
  // ".app".
  EXPECT_EQ(ws.frontmostApplication()->localizedName, "Xcode");
  EXPECT_EQ(activations, (std::vector<std::string>{"Notes", "Quorvel", "Xcode"}));
  // The program itself was never put into the machine's list; the workspace adds it at the end.
  EXPECT_EQ(ws.runningApplications().back().localizedName, "Quorvel");

  std::vector<std::string> ops;
  for (const auto& e : eventsNamed(host, "platform")) ops.push_back(e.dump());
  // Holds what the program asked of the platform. The switch made by setFrontApplication comes
  // from the test and leaves no entry here.
  EXPECT_EQ(ops,
            (std::vector<std::string>{
                R"({"t":"2024-01-01 08:00:00.000","event":"platform","op":"hide","pid":102,"name":"Safari"})",
                R"({"t":"2024-01-01 08:00:00.000","event":"platform","op":"hide","pid":999,"name":""})",
                R"({"t":"2024-01-01 08:00:00.000","event":"platform","op":"activate"})",
            }));
}

TEST(SimHostMachine, AHiddenApplicationBroughtToTheFrontShowsAgain) {
  sim::SimHost host;
  sim::Machine m = host.machine();
  m.runningApplications = {{"Gimp", "/usr/share/applications/org.gimp.GIMP.desktop", 102},
                           {"Files", "/usr/share/applications/org.gnome.Nautilus.desktop", 101}};
  m.frontApplication = "/usr/share/applications/org.gimp.GIMP.desktop";
  host.setMachine(m);
  os::Workspace& ws = host.workspace();
  // Looks at the first entry anew on each call, so it relies on hiding and showing not changing
  // the order of the list.
  auto gimpHidden = [&] { return ws.runningApplications().front().hidden; };
  EXPECT_EQ(ws.frontmostApplication()->localizedName, "Gimp");
  ASSERT_TRUE(ws.hide(102));
  EXPECT_TRUE(gimpHidden());
  EXPECT_EQ(host.machine().frontApplication, "/usr/share/applications/org.gnome.Nautilus.desktop");
  host.setFrontApplication("/usr/share/applications/org.gimp.GIMP.desktop");
  EXPECT_FALSE(gimpHidden());

  ASSERT_TRUE(ws.hide(102));
  // Taken afresh after the hide. The older copy still has the application marked as visible, and
  // handing that one back would show it again whatever setMachine did about the front.
  m = host.machine();
  m.frontApplication = "/usr/share/applications/org.gimp.GIMP.desktop";
  host.setMachine(m);
  EXPECT_FALSE(gimpHidden()) << "also through a change of the machine";
}

TEST(SimHostMachine, DevicesPowerHotKeysSoundsAndProcesses) {
  sim::MachineOptions options;
  // Declared before the host under test, so it is destroyed after it. A host deletes its folder
  // when it goes, and the sounds have to be there for as long as the other host may play them.
  sim::SimHost probe;  // a temporary folder for the resources
  std::string resources = probe.rootPath() + "/res";
  ASSERT_TRUE(probe.files().createDirectory(resources));
  ASSERT_TRUE(probe.files().writeFile(resources + "/ding.wav", "RIFF"));
  options.resourcesPath = resources;
  sim::SimHost host(options);
  TinyProgram tiny;
  host.launch(tiny.program());
  sim::Machine m = host.machine();
  m.microphoneInUse = true;
  m.assertions = {{"zoom.us", "PreventUserIdleDisplaySleep", 555}};
  host.setMachine(m);

  os::Devices& dev = host.devices();
  // 1 means in use and 0 idle; an object id that no device has, such as 77, gives all bits set, so
  // it cannot be taken for either.
  EXPECT_EQ(dev.isRunningSomewhere(dev.defaultAudioInput()->objectId), 1u);
  EXPECT_EQ(dev.isRunningSomewhere(dev.videoDevices().at(0).objectId), 0u);
  EXPECT_EQ(dev.isRunningSomewhere(77), 0xFFFFFFFFu);
  EXPECT_EQ(dev.defaultAudioInput()->inputSourceId, "imic");

  uint32_t id = host.power().createAssertion("PreventUserIdleSystemSleep", 255, "Focus");
  EXPECT_EQ(host.ownAssertionCount(), 1u);
  // Lists the program's own assertions together with those set on the machine, keyed by pid as
  // text. The name given on creation, "Focus", is not shown: each entry names the process that
  // holds it.
  auto byPid = host.power().assertionsByProcess();
  ASSERT_TRUE(byPid);
  EXPECT_EQ(
      sim::typedValueToJson(*byPid).dump(),
      R"({"dict":{"4242":[{"AssertionTrueType":"PreventUserIdleSystemSleep","Process Name":"Quorvel"}],)"
      R"("555":[{"AssertionTrueType":"PreventUserIdleDisplaySleep","Process Name":"zoom.us"}]}})");
  host.power().releaseAssertion(id);
  EXPECT_EQ(host.ownAssertionCount(), 0u);

  std::vector<os::HotKeyEvent> heard;
  auto hear = [&](os::HotKeyEvent event) { heard.push_back(event); };
  // 0x1000 | 0x800 is 0x1800, or 6144 in the transcript; a press has to bring the same key code
  // and modifiers to match.
  EXPECT_NE(host.hotKeys().registerHotKey(40, 0x1000 | 0x800, hear), 0u);
  // Only later registrations are refused, with id 0. The key registered before still answers a
  // press.
  host.refuseHotKeys(true);
  EXPECT_EQ(host.hotKeys().registerHotKey(41, 0x100, hear), 0u);
  EXPECT_FALSE(host.pressHotKey(41, 0x100));
  EXPECT_TRUE(host.pressHotKey(40, 0x1800));
  // A press is delivered through the main queue. One call gives two events, pressed and then
  // released.
  EXPECT_TRUE(heard.empty());
  host.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<os::HotKeyEvent>{os::HotKeyEvent::pressed, os::HotKeyEvent::released}));

  EXPECT_TRUE(host.sounds().play("ding"));
  EXPECT_FALSE(host.sounds().play("missing"));
  // The scripted result goes by the program's path, whatever the arguments. A program with no
  // script, as in the second run, ends with status 0.
  host.scriptProcess("/usr/bin/pmset", {true, 0, "AC Power\n"});
  EXPECT_EQ(host.processes().run("/usr/bin/pmset", {"-g", "batt"}).output, "AC Power\n");
  EXPECT_EQ(host.processes().run("/bin/true", {}).exitStatus, 0);

  std::vector<std::string> seen;
  for (const auto& e : host.events()) {
    // Works on a copy without the time, so the entries can be compared as plain text.
    sim::Event rest = e;
    rest.erase("t");
    seen.push_back(rest.dump());
  }
  // The refused hot key is recorded like the accepted one, since the entry tells of the request.
  // The missing sound leaves none, nor do the key presses.
  EXPECT_EQ(
      seen,
      (std::vector<std::string>{
          R"({"event":"launch","instance":1})",
          R"({"event":"platform","op":"assertionCreate","id":1001,"type":"PreventUserIdleSystemSleep","name":"Focus"})",
          R"({"event":"platform","op":"assertionRelease","id":1001})",
          R"({"event":"platform","op":"hotKeyRegister","keyCode":40,"modifiers":6144})",
          R"({"event":"platform","op":"hotKeyRegister","keyCode":41,"modifiers":256})",
          R"({"event":"sound","name":"ding"})",
          R"({"event":"platform","op":"processRun","argv":["/usr/bin/pmset","-g","batt"]})",
          R"({"event":"platform","op":"processRun","argv":["/bin/true"]})",
      }));
}

// A browser answers a request to move its tab as a main-queue item of its own, at the same moment,
// as a real one answers after the request: the tab has not moved when the request returns.
TEST(SimHostMachine, ABrowserAnswersAsAMainQueueItemAndItsTabMovesThen) {
  sim::SimHost host;
  TinyProgram tiny;
  host.launch(tiny.program());
  sim::Machine m = host.machine();
  // Only this browser exists on the machine, so the request to the other one is refused.
  m.browsers = {{"firefox", "https://a.test/"}};
  host.setMachine(m);
  const double asked = host.monotonicNow();
  std::vector<std::string> answers;
  auto record = [&](const char* name) {
    return [&answers, name](bool ok) { answers.push_back(name + std::string(ok ? " sent" : " refused")); };
  };
  host.browsers().setActiveTabUrl("firefox", "https://b.test/", record("firefox"));
  host.browsers().setActiveTabUrl("chromium", "https://b.test/", record("chromium"));
  // Even the refusal waits for the queue, so a caller meets one order of events whatever the
  // outcome.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(host.browsers().activeTabUrl("firefox"), "https://a.test/");
  host.runUntilIdle();
  EXPECT_EQ(answers, (std::vector<std::string>{"firefox sent", "chromium refused"}));
  EXPECT_EQ(host.browsers().activeTabUrl("firefox"), "https://b.test/");
  EXPECT_EQ(host.monotonicNow(), asked);
  std::vector<sim::Event> sent = eventsNamed(host, "platform");
  // Only the request that went through is recorded; the refused one leaves no entry.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["op"], "setBrowserTab");
  EXPECT_EQ(sent[0]["browser"], "firefox");
}

TEST(SimHostFolders, FoldersBundleAndDefaultsLieUnderAFreshRoot) {
  std::string root;
  {
    sim::SimHost host;
    // Copied out of the block, because the path is checked after the host is gone.
    root = host.rootPath();
    const os::Folders& f = host.folders();
    EXPECT_EQ(f.home, root + "/Users/user");
    EXPECT_EQ(f.applicationSupport, root + "/Users/user/Library/Application Support");
    EXPECT_EQ(f.launchAgents, root + "/Users/user/Library/LaunchAgents");
    EXPECT_EQ(f.applications, root + "/Applications");
    EXPECT_EQ(host.bundle().path, root + "/Applications/Quorvel.app");
    EXPECT_TRUE(host.files().isDirectory(f.applicationSupport));
    EXPECT_TRUE(host.files().isDirectory(f.launchAgents));
    // Written through to the file at once, with no program running and no time passing.
    host.defaults().set("k", Value::integer(3));
    EXPECT_TRUE(host.files().fileExists(f.home + "/Library/Preferences/app.quorvel.Quorvel.plist"));
    EXPECT_EQ(host.clock().now().secondsSince1970, host.options().startWallTime.secondsSince1970);
  }
  // The end of the block destroyed the host. That has to delete its whole folder and leave no host
  // installed, so that the next one can start afresh.
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_FALSE(os::Host::isInstalled());
}

// Adds nothing to its base: it is here for its class name, which the window naming test expects to
// see.
class WindowControllerForTest : public ui::WindowController {};

TEST(SimHostBackend, AlertsAreAnsweredFromTheQueueElseAnErrorIsRecorded) {
  sim::SimHost host;
  TinyProgram tiny;
  host.launch(tiny.program());
  std::vector<int> responses;
  // The alerts run inside a main-queue item, so nothing is shown until the queue runs. That leaves
  // room to queue the answer after this call.
  DispatchQueue::main().async([&] {
    ui::Alert alert;
    alert.messageText = "Reset?";
    alert.informativeText = "All your settings will be deleted.";
    alert.addButton("Reset");
    alert.addButton("Cancel");
    responses.push_back(alert.runModal());  // queued answer
    responses.push_back(alert.runModal());  // none left
  });
  host.queueAlertAnswer(1);
  host.runUntilIdle();
  // An answer is the button's index in the order added, and the response is 1000 plus it: the
  // queued 1 gives 1001. With no answer left, the first button is taken, 1000, and an error is
  // recorded.
  EXPECT_EQ(responses, (std::vector<int>{1001, 1000}));
  EXPECT_EQ(host.queuedAlertAnswers(), 0u);
  std::vector<std::string> seen;
  for (const auto& e : host.events()) {
    if (e["event"] == "window" || e["event"] == "launch") continue;
    sim::Event rest = e;
    rest.erase("t");
    seen.push_back(rest.dump());
  }
  const std::string alertEvent =
      R"({"event":"alert","message":"Reset?","informative":"All your settings will be deleted.","buttons":["Reset","Cancel"]})";
  EXPECT_EQ(seen,
            (std::vector<std::string>{alertEvent, R"({"event":"alertAnswer","button":1})", alertEvent,
                                      R"({"event":"error","step":"alert","text":"unanswered alert: Reset?"})",
                                      R"({"event":"alertAnswer","button":0})"}));

  // A sheet's completion comes later, on the main queue.
  ui::Window parent;
  auto sheet = std::make_shared<ui::Alert>();
  sheet->messageText = "Sheet";
  // No button gives -1, so the check straight after the call shows that the completion has not run
  // yet.
  int sheetResponse = -1;
  host.queueAlertAnswer(0);
  sheet->beginSheetModal(parent, [&](int r) { sheetResponse = r; });
  EXPECT_EQ(sheetResponse, -1);
  host.runUntilIdle();
  EXPECT_EQ(sheetResponse, 1000);
}

// A dialog the program ends while it waits (a cover came) is answered with no button, whatever
// was to answer it.
TEST(SimHostBackend, ADialogTheProgramEndsIsAnsweredWithNoButton) {
  sim::SimHost host;
  TinyProgram tiny;
  host.launch(tiny.program());
  int alertResponse = 0, panelResponse = -1;
  // Runs while the alert waits. The 0 it returns would normally mean the first button, but the
  // dialog has been ended by then, and that wins over the answer.
  host.queueAlertResponder([](ui::Alert&) {
    ui::Application::shared().endDialogs();
    return 0;
  });
  // The same for a panel: the path returned would count as a choice, yet the panel comes back as
  // cancelled.
  host.setUnansweredPanelHandler([](ui::OpenPanel&) -> std::optional<std::vector<std::string>> {
    ui::Application::shared().endDialogs();
    return std::vector<std::string>{"/Users/user/Exports"};
  });
  DispatchQueue::main().async([&] {
    ui::Alert alert;
    alert.messageText = "It looks like you're in a meeting.";
    alert.addButton("Block everything else");
    alertResponse = alert.runModal();
    auto panel = ui::OpenPanel::make();
    panelResponse = panel->runModal();
  });
  host.runUntilIdle();
  EXPECT_EQ(alertResponse, ui::ModalResponse::abort);
  EXPECT_EQ(panelResponse, ui::ModalResponse::cancel);
  // An alert ended this way gets an entry of its own kind in place of an answer, while a panel
  // keeps its usual entry and marks it as cancelled.
  auto ended = eventsNamed(host, "alertEnded");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0]["message"], "It looks like you're in a meeting.");
  EXPECT_TRUE(eventsNamed(host, "alertAnswer").empty());
  auto panels = eventsNamed(host, "panelAnswer");
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]["cancel"], true);
}

TEST(SimHostBackend, WindowsAreNamedByControllerRoleOrCover) {
  sim::SimHost host;
  TinyProgram tiny;
  host.launch(tiny.program());
  auto cover = std::make_shared<ui::Window>();
  cover->setLevelKey(ui::WindowLevelKey::maximumWindow);
  auto panel = std::make_shared<ui::Panel>();
  auto wc = std::make_shared<WindowControllerForTest>();
  // Three sources for a name: the window level for the cover, the window's own type for the panel,
  // and the class of the controller for the last.
  EXPECT_EQ(sim::windowName(*cover), "cover");
  EXPECT_EQ(sim::windowName(*panel), "panel");
  EXPECT_EQ(sim::windowName(*wc->window()), "WindowControllerForTest");
  cover->setIsVisible(true);
  auto windows = eventsNamed(host, "window");
  // Stops the test here if there is nothing, as back() on an empty vector is undefined.
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back().dump(),
            R"({"t":"2024-01-01 08:00:00.000","event":"window","window":"cover","visible":true,"level":14})");
}

}  // namespace
