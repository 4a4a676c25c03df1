// The settings' validator (the schema's preparation, then valijson) against the field's own test
// suite, JSON-Schema-Test-Suite's draft 7 as Debian installs it: every case agrees but the few
// declared below, each with its reason, and each of those still disagrees (a mended one leaves
// the list).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/preferences/settings_validation.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Outcome = app::SettingsCheck::Outcome;

constexpr const char* kSuite = "/usr/share/json-schema-test-suite/tests/draft7";

// The suite's required files, less the remote references (a schema is never fetched while a
// person saves), and the optional ones the settings rely on.
std::vector<std::string> suiteFiles() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(kSuite))
    if (entry.is_regular_file() && entry.path().extension() == ".json" &&
        entry.path().filename() != "refRemote.json")
      out.push_back(entry.path().filename().string());
  for (const char* optional :
       {"optional/bignum.json", "optional/zeroTerminatedFloats.json", "optional/format/date.json",
        "optional/format/date-time.json", "optional/format/time.json"})
    out.emplace_back(optional);
  std::sort(out.begin(), out.end());
  return out;
}

struct Exclusion {
  const char* file;
  const char* group;
  const char* why;
};

// Refused on purpose: a schema is read from itself alone.
const Exclusion kExclusions[] = {
    {"ref.json", "remote ref, containing refs itself", "a reference to another document"},
    {"definitions.json", "valid definition", "a reference to another document"},
    {"definitions.json", "invalid definition", "a reference to another document"},
    {"ref.json", "Recursive references between schemas", "references resolved by $id"},
};

const Exclusion* excluded(const std::string& file, const std::string& group) {
  for (const Exclusion& e : kExclusions)
    if (file == e.file && group == e.group) return &e;
  return nullptr;
}

TEST(SettingsSchemaSuite, Draft7AgreesButForTheDeclaredRefusals) {
  ASSERT_TRUE(fs::is_directory(kSuite))
      << kSuite << " is missing: scripts/setup.sh installs json-schema-test-suite";
  int cases = 0, agreed = 0;
  for (const std::string& file : suiteFiles()) {
    std::ifstream in(std::string(kSuite) + "/" + file);
    const json groups = json::parse(in, nullptr, false);
    ASSERT_TRUE(groups.is_array()) << file;
    for (const json& group : groups) {
      const std::string name = group.value("description", "");
      const Exclusion* exclusion = excluded(file, name);
      for (const json& test : group["tests"]) {
        SCOPED_TRACE(file + " / " + name + " / " + test.value("description", ""));
        const app::SettingsCheck check = app::validateSettings(test["data"], group["schema"]);
        const bool agrees = check.outcome == (test["valid"].get<bool>() ? Outcome::valid : Outcome::notValid);
        ++cases;
        agreed += agrees;
        if (exclusion) {
          EXPECT_FALSE(agrees) << "agrees now: leave it out of the exclusions (" << exclusion->why << ")";
        } else {
          EXPECT_TRUE(agrees) << check.failure << check.errorListText();
        }
      }
    }
  }
  std::cout << "draft 7: " << agreed << " of " << cases << " cases agree (" << (100.0 * agreed / cases)
            << " %)\n";
}

}  // namespace
