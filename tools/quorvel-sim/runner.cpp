/*
 * Plays a scenario on the simulated machine and prints its events as JSON lines. prepare() builds
 * the host and attaches the observers, then run() launches the program and takes the steps in
 * order through next_. An alert or panel without a queued answer re-enters that list: its handler
 * plays the following steps through runStepsUntil while the program waits, so calls nest but next_
 * just moves forward. Output goes through print(), where the first error sets failed_, which the
 * step loops test. Printed lines are kept when the scenario has expectations and are compared
 * after the run.
 */
#include "tools/quorvel-sim/runner.h"

#include <ostream>

#include "app/shell/program.h"
#include "platform/os/calendar.h"
#include "platform/os/files.h"
#include "platform/sim/typed_value.h"
#include "platform/ui/alert.h"

namespace simtool {

namespace {

constexpr const char* kSettingsKey = "kUserdefaultsSelectedJson";

// Every `from` in the event's texts written as `to`.
void replacePath(sim::Event& value, const std::string& from, const std::string& to) {
  // `from` must not be empty, or the loop below would never advance; print() tests this before
  // each call. With `from` "/tmp/x" and an empty `to`, "at /tmp/x/b" becomes "at /b".
  if (value.is_string()) {
    std::string s = value.get<std::string>();
    std::size_t at = s.find(from);
    if (at == std::string::npos) return;
    std::string out;
    std::size_t after = 0;
    // The search goes on in the original text, so a `to` that itself contains `from` is not
    // replaced again.
    for (; at != std::string::npos; at = s.find(from, after)) {
      out.append(s, after, at - after);
      out += to;
      after = at + from.size();
    }
    out.append(s, after, std::string::npos);
    value = out;
  } else if (value.is_structured()) {
    // Walks into nested arrays and objects; object keys stay as they are.
    for (auto& member : value) replacePath(member, from, to);
  }
}

std::string wallText(os::Date d, const std::string& zone) {
  // The fixed POSIX locale keeps this text the same whatever locale the scenario sets.
  return os::DateFormatter("yyyy-MM-dd HH:mm:ss", zone, "en_US_POSIX").string(d);
}

// The keys a patch names, but for the screens and the front application.
void applyPatch(const MachinePatch& patch, sim::Machine& machine) {
  // A list that the patch names replaces the machine's list whole, it is not merged. Screens are
  // left to the callers because they need ids from screensFor.
  if (patch.runningApplications) machine.runningApplications = *patch.runningApplications;
  if (patch.installedApplications) machine.installedApplications = *patch.installedApplications;
  if (patch.microphoneInUse) machine.microphoneInUse = *patch.microphoneInUse;
  if (patch.cameraInUse) machine.cameraInUse = *patch.cameraInUse;
  if (patch.assertions) machine.assertions = *patch.assertions;
  if (patch.browsers) machine.browsers = *patch.browsers;
}

}  // namespace

Runner::Runner(Scenario scenario, std::ostream& out, RunOptions options)
    : scenario_(std::move(scenario)), out_(out), options_(std::move(options)) {
  // Tested by makeDelegate alone: without one the whole program description is replaced, including
  // whatever else the caller put in it.
  if (!options_.program.makeDelegate) options_.program = app::quorvelProgram();
  if (options_.resourcesPath.empty()) options_.resourcesPath = QUORVEL_RESOURCES_DIR;
}

Runner::~Runner() {
  // The callbacks capture this object, so they are taken off before its parts go. The neutral
  // handlers keep an alert or panel raised during the teardown from playing further steps. host_
  // is null when prepare() never ran.
  if (host_) {
    host_->setEventObserver(nullptr);
    host_->setFileObserver(nullptr);
    host_->setUnansweredAlertHandler([](ui::Alert&) { return 0; });
    host_->setUnansweredPanelHandler([](ui::OpenPanel&) { return std::nullopt; });
    host_->virtualExecutor().setAfterEachItem(nullptr);
  }
  // The driver was made on the host and goes before it. files_ can go last, as its destruction
  // does not use the host reference it holds.
  driver_.reset();
  host_.reset();
  files_.reset();
}

std::vector<ui::Screen> Runner::screensFor(const std::vector<ui::Rect>& frames) const {
  // A screen that stays connected (same frame) keeps its id.
  std::vector<ui::Screen> before = host_ ? host_->machine().screens : std::vector<ui::Screen>{};
  // Marks used screens so that two equal frames do not share one id. With screens 1 (A) and 2 (B)
  // and the next id 3, the frames B and C get 2 and 3.
  std::vector<bool> taken(before.size(), false);
  std::vector<ui::Screen> out;
  // Counted on a copy; the callers move nextScreenId_ on themselves.
  int next = nextScreenId_;
  for (const ui::Rect& frame : frames) {
    // 0 means no match so far, so a real screen must not have the id 0.
    int id = 0;
    for (std::size_t i = 0; i < before.size() && id == 0; ++i) {
      if (!taken[i] && before[i].frame == frame) {
        taken[i] = true;
        id = before[i].id;
      }
    }
    out.push_back(ui::Screen{id != 0 ? id : next++, frame});
  }
  return out;
}

bool Runner::prepare(std::string* error) {
  if (prepared_) return true;
  sim::MachineOptions machineOptions;
  machineOptions.timeZone = scenario_.timeZone;
  machineOptions.locale = scenario_.locale;
  machineOptions.startWallTime = scenario_.start;
  machineOptions.screens = screensFor(scenario_.screens);
  // Relies on the first screen having the id 1: two screens, 1 and 2, leave 3 as the next.
  nextScreenId_ = static_cast<int>(machineOptions.screens.size()) + 1;
  machineOptions.resourcesPath = options_.resourcesPath;
  host_ = std::make_unique<sim::SimHost>(machineOptions);
  // An event recorded while the host was being made counts as a failure, and the first one gives
  // the reason.
  if (!host_->events().empty()) {
    if (error) *error = host_->events().front().value("text", std::string("the machine could not be made"));
    return false;
  }

  // A scenario's machine runs nothing else unless it says so.
  sim::Machine machine = host_->machine();
  machine.frontApplication.clear();
  machine.runningApplications.clear();
  machine.installedApplications.clear();
  machine.microphoneInUse = false;
  machine.cameraInUse = false;
  machine.assertions.clear();
  machine.browsers.clear();
  // Set directly, as no program is running yet; applyMachine activates the application instead.
  if (scenario_.machine.frontApplication) machine.frontApplication = *scenario_.machine.frontApplication;
  applyPatch(scenario_.machine, machine);
  host_->setMachine(std::move(machine));

  for (const sim::Route& route : scenario_.routes) host_->addRoute(route);
  host_->webPages().setAnswers(scenario_.scriptResults);

  for (const auto& [key, json] : scenario_.defaults) {
    std::string why;
    std::optional<os::Value> value = sim::typedValueFromJson(json, &why);
    if (!value) {
      // Drops the seven characters of "value: ", since the message names the defaults key in their
      // place.
      if (why.rfind("value: ", 0) == 0) why.erase(0, 7);
      if (error) *error = "defaults." + key + ": " + why;
      return false;
    }
    host_->defaults().set(key, std::move(*value));
  }
  // Stored after the scenario's defaults, so the settings win when both name this key.
  if (scenario_.settings) host_->defaults().set(kSettingsKey, os::Value::string(*scenario_.settings));

  for (const FileEntry& file : scenario_.files) {
    std::string path = machinePath(file);
    std::string why;
    // The folder is made first, since a file may lie in one that the new machine does not have
    // yet.
    if (!host_->files().createDirectory(os::deletingLastPathComponent(path), &why) ||
        !host_->files().writeFile(path, file.text, &why)) {
      if (error) *error = "files: could not write " + file.relative + ": " + why;
      return false;
    }
  }
  // Setting the machine up is not part of the transcript.
  host_->clearEvents();

  // Must come after the files are written: FileEvents takes what is on disk now as seen, so log
  // lines and rows that the scenario supplies are not reported as new.
  files_ = std::make_unique<FileEvents>(*host_);
  host_->setFileObserver([this](os::FileSystem::Change change, const std::string& path,
                                std::string_view data) { files_->observe(change, path, data); });
  host_->setEventObserver([this](const sim::Event& event) { print(event); });
  host_->setKeepEvents(false);  // printed as they come
  host_->setUnansweredAlertHandler([this](ui::Alert& alert) { return alertUnanswered(alert); });
  host_->setUnansweredPanelHandler([this](ui::OpenPanel& panel) { return panelUnanswered(panel); });
  if (options_.stateProbe) host_->virtualExecutor().setAfterEachItem([this] { stateChanged(); });
  driver_ = std::make_unique<sim::Driver>(*host_);
  prepared_ = true;
  return true;
}

int Runner::run() {
  // The reason for a failure is lost here; a caller who wants it calls prepare() first, as
  // runScenarioText does.
  if (!prepared_ && !prepare(nullptr)) return kExitMalformed;
  // When recording does not begin at launch, start-up events are dropped, but an error among them
  // is still printed and ends the run.
  recording_ = scenario_.record == Scenario::Record::FromLaunch;
  if (options_.beforeLaunch) options_.beforeLaunch(*host_);
  host_->launch(options_.program);
  host_->runUntilIdle();
  // A dialog during start-up may already have turned this on and used up some steps, so the loop
  // below goes on from next_ and not from the first step.
  recording_ = true;
  while (!failed_ && next_ < scenario_.steps.size()) runStep(scenario_.steps[next_++]);
  return failed_ ? kExitStepFailed : kExitOk;
}

void Runner::print(const sim::Event& event) {
  if (failed_) return;  // the tool stops at the first error
  bool error = event.value("event", std::string()) == "error";
  if (!recording_ && !error) return;
  sim::Event shown = event;
  // The resources the machine reads from the checkout print as its bundle's own, and the
  // temporary root stands for the disk's root: paths print as the machine's own.
  const std::string& resources = host_->bundle().resourcesPath;
  const std::string bundled = host_->bundle().path + "/Contents/Resources";
  // Done before the root is cut: if the resources lay below the root, the other order would
  // destroy the prefix searched for here. A bundle path below the root then loses that part in the
  // next replacement.
  if (!resources.empty() && resources != bundled) replacePath(shown, resources, bundled);
  if (!host_->rootPath().empty()) replacePath(shown, host_->rootPath(), "");
  std::string line = shown.dump(-1, ' ', false, sim::Event::error_handler_t::replace);
  out_ << line << '\n';
  // Flushed line by line, so the transcript is there up to the last event even if the program
  // crashes.
  out_.flush();
  if (scenario_.expect) printed_.push_back(line);
  // Set after printing, so the error is the transcript's last line, which the expectation check
  // counts on.
  if (error) failed_ = true;
}

std::vector<std::string> Runner::unmetExpectations() const {
  // No list means nothing to check. An empty list is still checked and reports a run that ended in
  // an error.
  if (!scenario_.expect) return {};
  return simtool::unmetExpectations(*scenario_.expect, printed_);
}

void Runner::stateChanged() {
  const std::optional<std::pair<std::string_view, std::string_view>> state = options_.stateProbe();
  const bool same = state.has_value() == lastState_.has_value() &&
                    (!state || (state->first == lastState_->first && state->second == lastState_->second));
  if (same) return;
  // Losing the state records nothing but forgets the old one, so returning to the same state
  // afterwards is recorded again.
  lastState_.reset();
  if (!state) return;
  lastState_.emplace(state->first, state->second);
  host_->record("state",
                sim::Event{{"currentState", lastState_->first}, {"currentAction", lastState_->second}});
}

const Step* Runner::runStepsUntil(Step::Kind kind, const std::function<bool()>& gone) {
  while (!failed_ && next_ < scenario_.steps.size()) {
    // next_ moves on before the step runs, because the step may raise another dialog whose handler
    // takes the steps after it.
    const Step& step = scenario_.steps[next_++];
    recording_ = true;  // an alert or panel the start-up raised: the steps begin here
    // The answering step is handed back, not run: runStep would queue its answer for later instead
    // of giving it to the dialog now open.
    if (step.kind == kind) return &step;
    runStep(step);
    // Asked after each step, not before the first. Null can also mean a failure or no steps left,
    // so the callers ask gone() again to tell these apart.
    if (gone && gone()) return nullptr;
  }
  return nullptr;
}

int Runner::alertUnanswered(ui::Alert& alert) {
  // The following steps run inside the alert's modal loop until one answers it, until a sheet
  // ends with its window, or until the instance is to end (a reboot): its loop unwinds first.
  auto gone = [this, &alert] { return host_->instanceEnding() || !alert.window().isVisible(); };
  if (const Step* answer = runStepsUntil(Step::Kind::AnswerAlert, gone)) return answer->answer;
  // After a failure the run is over, so neither this answer nor a second error applies and the 0
  // below just lets the loop return.
  if (!failed_ && gone()) return sim::kAlertEnded;
  if (!failed_) host_->recordError("alert", "no step answers the alert: " + alert.messageText);
  return 0;
}

std::optional<std::vector<std::string>> Runner::panelUnanswered(ui::OpenPanel& panel) {
  // As an alert's: the steps run inside its loop until one answers it or the program ends it.
  auto gone = [this, &panel] { return host_->instanceEnding() || !panel.window().isVisible(); };
  if (const Step* answer = runStepsUntil(Step::Kind::AnswerPanel, gone)) return panelAnswer(*answer);
  if (!failed_ && gone()) return std::nullopt;
  if (!failed_) {
    // The first text that is not empty among message, title and prompt names the panel.
    const std::string& name = !panel.message.empty() ? panel.message
                              : !panel.title.empty() ? panel.title
                                                     : panel.prompt;
    host_->recordError("panel", "no step answers the panel: " + name);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> Runner::panelAnswer(const Step& step) const {
  // A step without a path answers the panel with no selection.
  if (!step.panelPath) return std::nullopt;
  return std::vector<std::string>{machinePath(*step.panelPath)};
}

std::string Runner::machinePath(const MachinePath& path) const {
  const os::Folders& folders = host_->folders();
  // Any base but Home is the folder whose log and statistics file FileEvents watches. An empty
  // relative path names the base itself.
  std::string base = path.base == MachinePath::Base::Home
                         ? folders.home
                         : folders.applicationSupport + "/" + host_->bundle().identifier;
  return path.relative.empty() ? base : base + "/" + path.relative;
}

void Runner::stepError(const Step& step, const std::string& text) { host_->recordError(step.name, text); }

void Runner::applyMachine(const MachinePatch& patch) {
  sim::Machine machine = host_->machine();
  if (patch.screens) machine.screens = screensFor(*patch.screens);
  // Kept above each id in use and never lowered, so a disconnected screen's id is not given to a
  // new one: with 1, 2 and 3 connected it is 4, and stays 4 when 3 goes.
  for (const auto& s : machine.screens) nextScreenId_ = std::max(nextScreenId_, s.id + 1);
  applyPatch(patch, machine);
  host_->setMachine(std::move(machine));
  // Named front application: activated even when it already was the front one.
  if (patch.frontApplication) host_->setFrontApplication(*patch.frontApplication);
  // Work caused by the change is finished before the next step runs.
  host_->runUntilIdle();
}

void Runner::runStep(const Step& step) {
  std::string problem;
  switch (step.kind) {
    case Step::Kind::Advance:
      host_->advance(step.seconds);
      break;
    case Step::Kind::AdvanceTo: {
      // Turns a wall-clock target into a monotonic one: 30 seconds ahead at monotonic 500 advances
      // to 530. A target equal to now is allowed, a past one is a problem.
      double ahead = step.until.since(host_->wallNow());
      if (ahead < 0) {
        problem = wallText(step.until, scenario_.timeZone) + " has passed (now " + host_->timestamp() + ")";
        break;
      }
      host_->advanceTo(host_->monotonicNow() + ahead);
      break;
    }
    case Step::Kind::SetClock:
      host_->setWallClock(step.until);
      host_->runUntilIdle();
      break;
    case Step::Kind::Sleep:
      host_->sleep(step.seconds);
      host_->runUntilIdle();  // the wake-up's own work, at the instant of waking
      break;
    case Step::Kind::Reboot:
      host_->reboot(step.seconds);
      host_->runUntilIdle();  // the start at the login, at the instant of booting
      break;
    case Step::Kind::Click:
      problem = driver_->click(step.text);
      break;
    case Step::Kind::Type:
      problem = driver_->type(step.into, step.text);
      break;
    case Step::Kind::Choose:
      problem = driver_->choose(step.into, step.text);
      break;
    case Step::Kind::Key:
      problem = driver_->key(step.keyCode, step.modifierFlags);
      break;
    case Step::Kind::AnswerAlert:
      // Reached when no open alert is waiting for this step; runStepsUntil takes it itself
      // otherwise.
      host_->queueAlertAnswer(step.answer);
      break;
    case Step::Kind::AnswerPanel:
      host_->queuePanelAnswer(panelAnswer(step));
      break;
    case Step::Kind::Machine:
      applyMachine(step.machine);
      break;
    case Step::Kind::StatusItemClick:
      problem = driver_->statusItemClick();
      break;
    case Step::Kind::Close:
      problem = driver_->close(step.text);
      break;
    case Step::Kind::Snapshot:
      host_->record("snapshot", driver_->snapshot());
      break;
    case Step::Kind::Terminate:
      problem = step.endSession ? driver_->endSession() : driver_->requestTermination();
      break;
    case Step::Kind::PagePosts:
      problem = driver_->pagePosts(step.view, step.post);
      break;
    case Step::Kind::PageNavigates:
      problem = driver_->pageNavigates(step.view, step.navigation);
      break;
  }
  // The driver's calls return an empty text on success. Recording the problem as an error makes
  // print() set failed_, so no further step runs.
  if (!problem.empty()) stepError(step, problem);
}

int runScenarioText(std::string_view text, std::ostream& out, std::ostream& err, RunOptions options) {
  std::string why;
  std::optional<Scenario> scenario = parseScenarioText(text, &why);
  if (!scenario) {
    err << "quorvel-sim: malformed scenario: " << why << '\n';
    return kExitMalformed;
  }
  Runner runner(std::move(*scenario), out, std::move(options));
  // A scenario that parses but cannot be set up also counts as malformed.
  if (!runner.prepare(&why)) {
    err << "quorvel-sim: malformed scenario: " << why << '\n';
    return kExitMalformed;
  }
  int status = runner.run();
  std::vector<std::string> unmet = runner.unmetExpectations();
  if (unmet.empty()) return status;
  err << "quorvel-sim: the transcript does not meet the scenario's \"expect\":\n";
  for (const std::string& problem : unmet) err << "  " << problem << '\n';
  // Unmet expectations decide the exit status even when a step failed. With none unmet, an
  // expected error still returns the failed step's status.
  return kExitUnmet;
}

int runScenarioFile(const std::string& path, std::ostream& out, std::ostream& err, RunOptions options) {
  // Read through a file system made here, because no simulated host exists until the scenario is
  // parsed.
  std::optional<std::string> text = os::FileSystem().contents(path);
  if (!text) {
    err << "quorvel-sim: cannot read " << path << '\n';
    return kExitMalformed;
  }
  return runScenarioText(*text, out, err, std::move(options));
}

}  // namespace simtool
