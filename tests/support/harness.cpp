/*
 * Runs a program on a simulated machine and lets a test act on it and look at the outcome. The
 * options become a host, and a driver on that host performs the user's actions. Those actions
 * report a problem as text, which check turns into a test failure and a false result. What the
 * program did is read back from the host's files and from its list of events, from which
 * notifications, sounds and platform operations are filtered.
 */
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include "app/shell/program.h"
#include "platform/os/calendar.h"
#include "platform/os/files.h"
#include "platform/ui/alert.h"

namespace support {

namespace {

std::unique_ptr<sim::SimHost> makeHost(const HarnessOptions& o) {
  sim::MachineOptions m;
  m.timeZone = o.timeZone;
  m.locale = o.locale;
  m.randomSeed = o.randomSeed;
  m.resourcesPath = QUORVEL_RESOURCES_DIR;
  // The start is read as wall time in the machine's own zone, with a fixed locale so that o.locale
  // has no influence on parsing. A start that can't be read fails the test, but the host is still
  // made, with the default start time.
  auto start = os::DateFormatter("yyyy-MM-dd HH:mm:ss", o.timeZone, "en_US_POSIX").date(o.start);
  if (start) {
    m.startWallTime = *start;
  } else {
    ADD_FAILURE() << "Harness: start \"" << o.start << "\" is not a local time in " << o.timeZone;
  }
  // Drops the default screens, so the machine has just those of the options; two frames get the
  // ids 1 and 2, in order.
  m.screens.clear();
  int id = 1;
  for (const auto& frame : o.screens) m.screens.push_back(ui::Screen{id++, frame});
  return std::make_unique<sim::SimHost>(m);
}

}  // namespace

// Members are initialised in the order of their declaration: options_ has to come before host_,
// which is made from it, and host_ before driver_. The handlers are installed before the launch so
// that alerts and errors during startup are reported too.
Harness::Harness(HarnessOptions options)
    : options_(std::move(options)), host_(makeHost(options_)), driver_(*host_) {
  if (!options_.program.makeDelegate) options_.program = app::quorvelProgram();
  host_->setUnansweredAlertHandler([](ui::Alert& alert) {
    ADD_FAILURE() << "unanswered alert: \"" << alert.messageText << "\" (" << alert.informativeText << ")";
    // The failure is recorded without stopping the test, and the alert still gets an answer, 0, so
    // the program can go on.
    return 0;
  });
  if (options_.failOnHostErrors) {
    host_->setEventObserver([](const sim::Event& e) {
      if (e.value("event", std::string()) == "error")
        ADD_FAILURE() << "simulated host error at " << e.value("t", std::string()) << " in "
                      << e.value("step", std::string()) << ": " << e.value("text", std::string());
    });
  }
  if (options_.launch) launch();
}

// The body runs while host_ still exists, so the reporting handlers are replaced before the
// members are destroyed.
Harness::~Harness() {
  // Tearing the machine down is no part of the test.
  host_->setEventObserver(nullptr);
  host_->setUnansweredAlertHandler([](ui::Alert&) { return 0; });
}

// An empty problem means success. ADD_FAILURE doesn't end the test, so a caller that can't go on
// has to look at the result.
bool Harness::check(const std::string& what, const std::string& problem) {
  if (problem.empty()) return true;
  ADD_FAILURE() << what << ": " << problem;
  return false;
}

void Harness::launch() {
  host_->launch(options_.program);
  host_->runUntilIdle();
}

bool Harness::terminate() {
  if (!check("terminate()", driver_.requestTermination())) return false;
  // With no problem from the driver but the instance still running, false comes back without a
  // test failure; restart adds its own message for that case.
  return !isRunning();
}

bool Harness::endSession() {
  if (!check("endSession()", driver_.endSession())) return false;
  return !isRunning();
}

bool Harness::restart() {
  if (!terminate())
    return check("restart()",
                 "the program refused to terminate: its application delegate declined the request from "
                 "outside (applicationShouldTerminate). Quorvel's declines every one unless it is ending "
                 "itself (its Quit, a relaunch, the updater's), so restart() serves a program that lets one "
                 "through; for Quorvel quit it as the user does, or end the session (endSession()), then "
                 "launch()");
  launch();
  return isRunning();
}

// Expects the old instance to have ended already, and gives the new one a second of simulated time
// to start. A running program isn't enough: the instance number has to differ from the one read
// before the wait.
bool Harness::completeRelaunch() {
  int before = instance();
  if (isRunning()) return check("completeRelaunch()", "the instance has not ended");
  host_->advance(1);
  if (!isRunning() || instance() == before) return check("completeRelaunch()", "no new instance started");
  return true;
}

void Harness::advance(double seconds) { host_->advance(seconds); }

bool Harness::advanceTo(const std::string& localWallTime) {
  auto target =
      os::DateFormatter("yyyy-MM-dd HH:mm:ss", options_.timeZone, "en_US_POSIX").date(localWallTime);
  if (!target)
    return check("advanceTo(\"" + localWallTime + "\")", "not a local time \"yyyy-MM-dd HH:mm:ss\"");
  // The host advances by its monotonic clock, so the wall time is turned into a distance: from
  // 09:00:00 to 09:30:00 is 1800 seconds, added to monotonicNow(). The present moment gives 0 and
  // is accepted; an earlier one fails.
  double ahead = target->since(host_->wallNow());
  if (ahead < 0) return check("advanceTo(\"" + localWallTime + "\")", "that has passed (now " + now() + ")");
  host_->advanceTo(host_->monotonicNow() + ahead);
  return true;
}

bool Harness::click(const std::string& name) { return check("click(\"" + name + "\")", driver_.click(name)); }

// Only looks the control up, so unlike click a missing one doesn't fail the test.
bool Harness::canClick(const std::string& name) const { return sim::Driver::findControl(name) != nullptr; }

bool Harness::type(const std::string& identifier, const std::string& text) {
  return check("type(\"" + identifier + "\")", driver_.type(identifier, text));
}

bool Harness::choose(const std::string& popup, const std::string& title) {
  return check("choose(\"" + popup + "\", \"" + title + "\")", driver_.choose(popup, title));
}

bool Harness::key(uint16_t keyCode, uint64_t modifierFlags) {
  return check("key(" + std::to_string(keyCode) + ")", driver_.key(keyCode, modifierFlags));
}

bool Harness::clickStatusItem() { return check("clickStatusItem()", driver_.statusItemClick()); }

// Queue the answer before the step that raises the alert, or the constructor's handler fails the
// test.
void Harness::answerNextAlert(int buttonIndex) { host_->queueAlertAnswer(buttonIndex); }

void Harness::answerNextAlertWith(std::function<int(ui::Alert&)> responder) {
  host_->queueAlertResponder(std::move(responder));
}

void Harness::setMachine(sim::Machine machine) {
  host_->setMachine(std::move(machine));
  // Lets the program finish reacting to the change before the test looks at it.
  host_->runUntilIdle();
}

void Harness::setFrontApplication(const std::string& bundlePath) {
  host_->setFrontApplication(bundlePath);
  host_->runUntilIdle();
}

std::vector<std::string> Harness::debugLog() const {
  std::vector<std::string> lines;
  auto text = host_->files().contents(debugLogPath());
  // A log that can't be read gives an empty list, not a failure.
  if (!text) return lines;
  for (const auto& line : sim::allRecords(*text, false)) lines.push_back(sim::logLineText(line));
  return lines;
}

std::vector<std::string> Harness::statisticsRows() const {
  auto text = host_->files().contents(statisticsPath());
  if (!text) return {};
  std::vector<std::string> rows = sim::allRecords(*text, true);
  // The first record is left out: a file of three records gives two rows, and one with a single
  // record gives none.
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

std::vector<std::string> Harness::console() const { return host_->consoleLines(); }

std::vector<Notification> Harness::notifications() const {
  std::vector<Notification> out;
  for (const auto& e : events("notification"))
    out.push_back(Notification{e.value("title", std::string()), e.value("body", std::string())});
  return out;
}

std::vector<std::string> Harness::sounds() const {
  std::vector<std::string> out;
  for (const auto& e : events("sound")) out.push_back(e.value("name", std::string()));
  return out;
}

std::vector<sim::Event> Harness::platformOperations(const std::string& op) const {
  std::vector<sim::Event> out;
  // An empty op matches every platform event.
  for (const auto& e : events("platform"))
    if (op.empty() || e.value("op", std::string()) == op) out.push_back(e);
  return out;
}

// Copies the matching events in the order of the host's list, so a result kept by the test doesn't
// grow with later events.
std::vector<sim::Event> Harness::events(const std::string& name) const {
  std::vector<sim::Event> out;
  for (const auto& e : host_->events())
    if (e.value("event", std::string()) == name) out.push_back(e);
  return out;
}

std::string Harness::appSupportFolder() const {
  return host_->folders().applicationSupport + "/" + host_->bundle().identifier;
}

bool Harness::writeFile(const std::string& path, const std::string& text) {
  std::string why;
  // The parent folder is made first; if that fails, the write isn't tried and `why` keeps the
  // folder's reason.
  if (!host_->files().createDirectory(os::deletingLastPathComponent(path), &why) ||
      !host_->files().writeFile(path, text, &why))
    return check("writeFile(\"" + path + "\")", why);
  return true;
}

}  // namespace support
