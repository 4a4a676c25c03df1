#pragma once
// A quorvel-sim scenario file, parsed and checked. Every unknown key and malformed value is an
// error naming its key path ("steps[2].type.into: ..."); nothing is run then.
//
// Typed values ("defaults") are checked only once the simulated machine exists, because their
// dates are local wall times of its zone (Runner::prepare).
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/date.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_host.h"
#include "platform/sim/web_pages.h"
#include "platform/ui/geometry.h"
#include "tools/quorvel-sim/expect.h"

namespace simtool {

// The machine keys a scenario names; absent ones stay as they are.
struct MachinePatch {
  std::optional<std::vector<ui::Rect>> screens;
  std::optional<std::string> frontApplication;
  std::optional<std::vector<sim::MachineApplication>> runningApplications;
  std::optional<std::vector<os::InstalledApplication>> installedApplications;
  std::optional<bool> microphoneInUse;
  std::optional<bool> cameraInUse;
  std::optional<std::vector<sim::MachineAssertion>> assertions;
  std::optional<std::map<std::string, std::string>> browsers;
};

// A path on the simulated machine: below the home folder ("~/") or the program's own
// application-support folder ("<appSupport>/").
struct MachinePath {
  enum class Base { Home, AppSupport };
  Base base = Base::Home;
  std::string relative;  // below the base, never leaving it; empty for the base itself
};

struct Step {
  enum class Kind {
    Advance,
    AdvanceTo,
    SetClock,
    Sleep,
    Reboot,
    Click,
    Type,
    Choose,
    Key,
    AnswerAlert,
    AnswerPanel,
    Machine,
    StatusItemClick,
    Close,
    Snapshot,
    Terminate,
    PagePosts,
    PageNavigates
  };
  Kind kind = Kind::Advance;
  std::string name;    // the step's key ("click"), for error events
  double seconds = 0;  // advance, sleep, reboot
  os::Date until;      // advanceTo, setClock
  std::string text;    // click: the name; close: the window; type: the text
  std::string into;    // type: the field; choose: the pop-up button
  uint16_t keyCode = 0;
  uint64_t modifierFlags = 0;  // ui::ModifierFlags
  int answer = 0;
  bool endSession = false;               // terminate: the session ends under the program, unasked
  std::optional<MachinePath> panelPath;  // answerPanel: nullopt cancels
  MachinePatch machine;
  std::string view;  // pagePosts, pageNavigates: the web view's identifier ("" the first)
  sim::PagePost post;
  sim::PageNavigation navigation;
};

// Where a "files" entry lands, and what it holds.
struct FileEntry : MachinePath {
  std::string text;
};

struct Scenario {
  // Where the transcript begins: with the launch, or once the start-up has settled (nothing is
  // ready or due at the start instant any more, or an alert the start-up raised waits for an
  // answer), just before the first step.
  enum class Record { AfterStartUp, FromLaunch };
  std::string timeZone = "UTC";
  std::string locale = "en_US";
  os::Date start;
  std::vector<ui::Rect> screens{ui::Rect(0, 0, 1920, 1080)};
  std::optional<std::string> settings;
  std::vector<std::pair<std::string, nlohmann::json>> defaults;
  std::vector<FileEntry> files;
  std::vector<sim::Route> routes;
  std::vector<sim::ScriptAnswer> scriptResults;
  MachinePatch machine;
  std::vector<Step> steps;
  Record record = Record::AfterStartUp;
  std::optional<std::vector<Expectation>> expect;
};

// nullopt with the reason in `error`.
std::optional<Scenario> parseScenario(const nlohmann::ordered_json& document, std::string* error);
std::optional<Scenario> parseScenarioText(std::string_view text, std::string* error);

// Local wall time "yyyy-MM-dd HH:mm:ss" in `zone`.
std::optional<os::Date> parseWallTime(const std::string& text, const std::string& zone);

}  // namespace simtool
