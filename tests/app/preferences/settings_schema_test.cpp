// The settings schema made safe for the validator: schemas that would make it recurse without end
// are refused, patterns and date formats are decided by RE2 with the validator's own answers,
// and the bundle's copy takes the bundle's document.
#include "app/preferences/settings_schema.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/preferences/settings_validation.h"
#include "platform/os/files.h"

namespace {

using nlohmann::json;
using Outcome = app::SettingsCheck::Outcome;

json bundleFile(const char* name) {
  os::FileSystem files;
  return json::parse(files.contents(std::string(QUORVEL_RESOURCES_DIR) + "/" + name).value_or("null"));
}

TEST(SettingsSchema, SchemasThatWouldNotEndAreRefused) {
  struct Case {
    const char* name;
    json schema;
    const char* why;  // a part of the failure
  };
  // Each level names the next twice: 2^40 ways to the last.
  json doubling = {{"$ref", "#/definitions/d0"}, {"definitions", json::object()}};
  for (int i = 0; i < 40; ++i) {
    const std::string next = "#/definitions/d" + std::to_string(i + 1);
    doubling["definitions"]["d" + std::to_string(i)] = {{"allOf", {{{"$ref", next}}, {{"$ref", next}}}}};
  }
  doubling["definitions"]["d40"] = {{"type", "object"}};
  json chain = {{"$ref", "#/definitions/c0"}, {"definitions", json::object()}};
  for (int i = 0; i < 600; ++i)
    chain["definitions"]["c" + std::to_string(i)] = {{"$ref", "#/definitions/c" + std::to_string(i + 1)}};
  chain["definitions"]["c600"] = json::object();
  const Case cases[] = {
      {"the root names itself", {{"$ref", "#"}}, "cycle"},
      {"two definitions name each other",
       {{"$ref", "#/definitions/a"},
        {"definitions",
         {{"a", {{"$ref", "#/definitions/b"}}}, {"b", {{"allOf", {{{"$ref", "#/definitions/a"}}}}}}}}},
       "cycle"},
      {"recursion through a property",
       {{"type", "object"}, {"properties", {{"child", {{"$ref", "#"}}}}}},
       "cycle"},
      {"a cycle in a definition nobody names",
       {{"definitions", {{"loop", {{"not", {{"$ref", "#/definitions/loop"}}}}}}}},
       "cycle"},
      {"a reference to another document", {{"$ref", "https://example.com/schema.json#/a"}}, "outside"},
      {"a reference to nothing", {{"$ref", "#/definitions/none"}}, "nothing"},
      {"a reference that is no pointer", {{"$ref", "#definitions"}}, "no pointer"},
      {"a reference that is no text", {{"$ref", 3}}, "no text"},
      {"a malformed escape",
       {{"$ref", "#/definitions/a%zz"}, {"definitions", {{"a", json::object()}}}},
       "escape"},
      {"a reference into patternProperties",
       {{"patternProperties", {{"^a", {{"type", "string"}}}}},
        {"properties", {{"b", {{"$ref", "#/patternProperties/^a"}}}}}},
       "patternProperties"},
      {"2^40 ways to one subschema", doubling, "too complex"},
      {"600 references in a row", chain, "too deep"},
      {"a back-reference", {{"pattern", "(a)\\1"}}, "cannot be used"},
      {"a look-ahead in a property pattern", {{"patternProperties", {{"^(?=x)", true}}}}, "cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::SettingsCheck check = app::validateSettings(json{{"a", "text"}}, c.schema);
    EXPECT_EQ(check.outcome, Outcome::failed);
    EXPECT_NE(check.failure.find(c.why), std::string::npos) << check.failure;
  }
}

TEST(SettingsSchema, PatternsAndFormatsGiveTheValidatorsAnswersWithoutRunningAway) {
  struct Case {
    const char* name;
    json schema;
    json document;
    bool valid;
  };
  const json time = {
      {"type", "object"},
      {"properties", {{"at", {{"type", "string"}, {"pattern", "^([01]?[0-9]|2[0-3]):[0-5][0-9]$"}}}}}};
  const json names = {{"type", "object"},
                      {"properties", {{"fixed", {{"type", "integer"}}}}},
                      {"patternProperties", {{"^n_", {{"type", "string"}}}, {"_x$", {{"maxLength", 2}}}}},
                      {"additionalProperties", false}};
  const std::string longText(200000, '1');
  const Case cases[] = {
      {"a time that matches", time, {{"at", "07:30"}}, true},
      {"a time that does not", time, {{"at", "25:00"}}, false},
      {"a pattern leaves other types alone", time, {{"at", 7}}, false},
      {"a pattern is searched, not anchored", {{"pattern", "b+"}}, "abba", true},
      {"a pattern on a non-text", {{"pattern", "^x$"}}, 3, true},
      {"nested quantifiers on a long near-match",
       {{"pattern", "^(a+)+$"}},
       std::string(5000, 'a') + "b",
       false},
      {"a long text", {{"pattern", "^[0-9]+$"}}, longText, true},
      {"a long text against a date", {{"format", "date"}}, longText + "-01-01", true},
      {"a long text that is no date", {{"format", "date"}}, longText, false},
      {"30 February", {{"format", "date"}}, "2024-02-30", false},
      {"29 February", {{"format", "date"}}, "2023-02-29", true},
      {"a date and time", {{"format", "date-time"}}, "2024-07-18T16:52:45+02:00", true},
      {"31 April at noon", {{"format", "date-time"}}, "2024-04-31T12:00:00Z", false},
      {"a time with its offset", {{"format", "time"}}, "16:52:45Z", true},
      {"a time without one", {{"format", "time"}}, "16:52:45", false},
      {"an unknown format stays the validator's", {{"format", "hostname"}}, "not a host!", true},
      {"names matching their patterns",
       names,
       {{"fixed", 1}, {"n_a", "x"}, {"b_x", "ab"}, {"n_x", "ab"}},
       true},
      {"a name matching two patterns takes both", names, {{"n_x", "abc"}}, false},
      {"a value of the wrong type for its pattern", names, {{"n_a", 1}}, false},
      {"a name matching no pattern meets additionalProperties", names, {{"other", 1}}, false},
      {"a named property is no additional one", names, {{"fixed", 2}}, true},
      {"member names against a pattern",
       {{"propertyNames", {{"pattern", "^[a-z]+$"}}}},
       {{"ok", 1}, {"Not", 2}},
       false},
      {"a pattern inside a referenced definition",
       {{"items", {{"$ref", "#/definitions/word"}}}, {"definitions", {{"word", {{"pattern", "^w"}}}}}},
       {"wa", "wb", "xc"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::SettingsCheck check = app::validateSettings(c.document, c.schema);
    EXPECT_EQ(check.outcome, c.valid ? Outcome::valid : Outcome::notValid)
        << check.failure << check.errorListText();
  }
}

TEST(SettingsSchema, ARefusedTextIsToldAsThePatternsOrTheFormatsRefusal) {
  const json schema = {{"type", "object"},
                       {"properties",
                        {{"startTime", {{"type", "string"}, {"pattern", "^[0-9]{1,2}(:[0-9]{2})?$"}}},
                         {"day", {{"type", "string"}, {"format", "date"}}}}}};
  app::SettingsCheck check =
      app::validateSettings(json{{"startTime", "7 am"}, {"day", "2024-13-01"}}, schema);
  ASSERT_EQ(check.outcome, Outcome::notValid);
  auto messageAt = [&](const std::string& context) {
    for (const app::SettingsError& e : check.errors)
      if (e.context == context) return e.message;
    return std::string("(none)");
  };
  EXPECT_EQ(messageAt("<root> [day]"), "String should be a valid date");
  EXPECT_EQ(messageAt("<root> [startTime]"), "Failed to match regex specified by 'pattern' constraint.");
  for (const app::SettingsError& e : check.errors)
    EXPECT_EQ(e.message.find("child schema"), std::string::npos) << check.errorListText();
  // The schema handed to the validator holds no regular expression of its own.
  app::PreparedSchema prepared = app::prepareSchema(schema, json{{"startTime", "7 am"}});
  ASSERT_TRUE(prepared.schema);
  const std::string text = prepared.schema->dump();
  EXPECT_EQ(text.find("\"pattern\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"format\""), std::string::npos) << text;
}

TEST(SettingsSchema, TheBundlesCopyTakesTheBundlesDocumentAndRefusesWhatWouldBreakADay) {
  const json schema = bundleFile("settings-schema.json");
  const json shipped = bundleFile("settings.json");
  ASSERT_TRUE(schema.is_object());
  ASSERT_TRUE(shipped.is_object());
  app::SettingsCheck ok = app::validateSettings(shipped, schema);
  EXPECT_EQ(ok.outcome, Outcome::valid) << ok.failure << ok.errorListText();

  // Members it does not know are kept, and so pass.
  json extra = shipped;
  extra["theme"] = "dark";
  extra["morningHabits"][0]["colour"] = "blue";
  EXPECT_EQ(app::validateSettings(extra, schema).outcome, Outcome::valid);

  struct Case {
    const char* name;
    json::json_pointer at;
    json value;  // null: removed
  };
  const Case cases[] = {
      {"no break interval", json::json_pointer("/breakAfterMinutes"), nullptr},
      {"a break interval of 0", json::json_pointer("/breakAfterMinutes"), 0},
      {"a break interval of 1.5", json::json_pointer("/breakAfterMinutes"), 1.5},
      {"a start time of 25:00", json::json_pointer("/startTime"), "25:00"},
      {"a shut-off time as a number", json::json_pointer("/shutOffTime"), 21},
      {"a habit without a name", json::json_pointer("/morningHabits/0/name"), nullptr},
      {"a habit with an empty name", json::json_pointer("/morningHabits/0/name"), ""},
      {"a negative duration", json::json_pointer("/eveningHabits/0/durationSeconds"), -5},
      {"a video that is no web address", json::json_pointer("/morningHabits/0/videoUrl"),
       json::array({"video"})},
      {"an allowed application that is empty", json::json_pointer("/breakActivities/0/allowApps"),
       json::array({""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json document = shipped;
    if (c.value.is_null()) {
      document.at(c.at.parent_pointer()).erase(c.at.back());
    } else {
      document[c.at] = c.value;
    }
    EXPECT_EQ(app::validateSettings(document, schema).outcome, Outcome::notValid);
  }
}

}  // namespace
