#pragma once
// quorvel-sim: runs the program on the simulated machine from a scenario and prints the
// transcript, one JSON object per line, as things happen (flushed after each line, so an aborted
// run still shows what happened). The same scenario gives the same transcript, byte for byte.
//
// Exit statuses: 0 the steps ran to the end; 2 a malformed scenario (a message on the error
// stream, nothing run); 3 a step could not be done (an "error" event, the last line printed);
// 4 the transcript does not meet the scenario's "expect" list (the problems on the error stream).
//
// The transcript begins once the start-up has settled unless the scenario records "fromLaunch"
// (Scenario::Record); an "error" line is printed either way.
//
// An alert or sheet that no earlier "answerAlert" step answered runs the following steps inside
// its modal loop until an "answerAlert" step answers it; when the steps run out first, that is an
// error {"step": "alert"}. An open panel and "answerPanel" steps likewise ({"step": "panel"}).
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sim/driver.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/application.h"
#include "tools/quorvel-sim/file_events.h"
#include "tools/quorvel-sim/scenario.h"

namespace simtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitMalformed = 2;
inline constexpr int kExitStepFailed = 3;
inline constexpr int kExitUnmet = 4;

// The program's screen state as (currentState, currentAction) case names; nullopt while it has
// none. Asked after every work item; a change is a "state" event.
// The screen state as case names, asked after every work item: views, valid for the call only.
using StateProbe = std::function<std::optional<std::pair<std::string_view, std::string_view>>()>;

struct RunOptions {
  // Empty members take the defaults: app::quorvelProgram() and the repository's resources.
  ui::Program program;
  std::string resourcesPath;
  StateProbe stateProbe;
  // Runs once the machine is set up and the tool's observers are installed, just before the
  // launch (tests reach the host here).
  std::function<void(sim::SimHost&)> beforeLaunch;
};

class Runner {
 public:
  Runner(Scenario scenario, std::ostream& out, RunOptions options = {});
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Makes the machine and stores the settings, defaults and files; false with the reason (a
  // malformed typed value) when it cannot.
  bool prepare(std::string* error);
  // Launches the program and runs the steps; the exit status. Prepares first when needed.
  int run();

  // After prepare().
  sim::SimHost& host() { return *host_; }
  bool failed() const { return failed_; }
  // After run(): what the transcript lacks of the scenario's "expect" list (unmetExpectations).
  std::vector<std::string> unmetExpectations() const;

 private:
  void print(const sim::Event& event);
  void stateChanged();
  // Runs the following steps until one of `kind`; nullptr when they run out (or one fails) first.
  const Step* runStepsUntil(Step::Kind kind, const std::function<bool()>& gone = {});
  int alertUnanswered(ui::Alert& alert);
  std::optional<std::vector<std::string>> panelUnanswered(ui::OpenPanel& panel);
  std::optional<std::vector<std::string>> panelAnswer(const Step& step) const;
  std::string machinePath(const MachinePath& path) const;
  void runStep(const Step& step);
  void stepError(const Step& step, const std::string& text);
  void applyMachine(const MachinePatch& patch);
  std::vector<ui::Screen> screensFor(const std::vector<ui::Rect>& frames) const;

  Scenario scenario_;
  std::ostream& out_;
  RunOptions options_;
  std::size_t next_ = 0;  // the next step to run
  bool failed_ = false;
  bool recording_ = false;
  std::vector<std::string> printed_;  // kept for the "expect" check
  bool prepared_ = false;
  int nextScreenId_ = 1;
  std::optional<std::pair<std::string, std::string>> lastState_;
  std::unique_ptr<sim::SimHost> host_;
  std::unique_ptr<sim::Driver> driver_;
  std::unique_ptr<FileEvents> files_;
};

// The whole tool on a scenario text; the exit status.
int runScenarioText(std::string_view text, std::ostream& out, std::ostream& err, RunOptions options = {});
// The same, on a file ("cannot read" is exit status 2).
int runScenarioFile(const std::string& path, std::ostream& out, std::ostream& err, RunOptions options = {});

}  // namespace simtool
