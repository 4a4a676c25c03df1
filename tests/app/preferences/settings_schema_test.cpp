// The settings schema made safe for the validator: schemas that would make it recurse without end
// are refused and recursion that ends with the document is followed, patterns, date formats and
// numbers are decided with draft 7's answers, errors are told at their members, and the bundle's
// copy takes the bundle's document.
#include "app/preferences/settings_schema.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/preferences/settings_validation.h"
#include "platform/os/files.h"

namespace {

using nlohmann::json;
using Outcome = app::SettingsCheck::Outcome;

// {key: {key: ... value}}, `levels` objects deep.
json nested(const std::string& key, int levels, json value) {
  // Wraps from the inside out: nested("a", 3, 1) gives {"a": {"a": {"a": 1}}}, and 0 levels give
  // the value unchanged.
  for (int i = 0; i < levels; ++i) value = json{{key, std::move(value)}};
  return value;
}

json bundleFile(const char* name) {
  os::FileSystem files;
  return json::parse(files.contents(std::string(QUORVEL_RESOURCES_DIR) + "/" + name).value_or("null"));
}

// The schemas of the first table fail with a document one member deep. Those of the second pass a
// shallow document and fail a deep one, so the cost is counted along the document too. The outcome
// is 'failed', for a schema that could not be used, as opposed to 'notValid' for a document that
// breaks its rules.
TEST(SettingsSchema, SchemasThatWouldNotEndAreRefused) {
  struct Case {
    const char* name;
    json schema;
    const char* why;  // a part of the failure
  };
  // Each level names the next twice: 2^40 ways to the last.
  json doubling = {{"$ref", "#/definitions/d0"}, {"definitions", json::object()}};
  // d0 asks for d1 twice, d1 for d2 twice, and so on, so d40 is reached along 2^40 paths, though
  // there are only 41 definitions and none leads back to an earlier one. A search for cycles finds
  // nothing here; the paths have to be counted, and without walking each of them.
  for (int i = 0; i < 40; ++i) {
    const std::string next = "#/definitions/d" + std::to_string(i + 1);
    doubling["definitions"]["d" + std::to_string(i)] = {{"allOf", {{{"$ref", next}}, {{"$ref", next}}}}};
  }
  doubling["definitions"]["d40"] = {{"type", "object"}};
  json chain = {{"$ref", "#/definitions/c0"}, {"definitions", json::object()}};
  // Each definition names just one other, so there is a single path, and only its length, 600
  // references from c0 to c600, can be the reason for the refusal.
  for (int i = 0; i < 600; ++i)
    chain["definitions"]["c" + std::to_string(i)] = {{"$ref", "#/definitions/c" + std::to_string(i + 1)}};
  chain["definitions"]["c600"] = json::object();
  // Recursion through a property, but twice at every level: 2^20 ways at the twentieth.
  const json doubles = {{"properties", {{"a", {{"allOf", {{{"$ref", "#"}}, {{"$ref", "#"}}}}}}}}};
  // Recursion through a property that goes four subschemas deep at every level.
  const json longWay = {{"properties", {{"a", {{"$ref", "#/definitions/x"}}}}},
                        {"definitions", {{"x", {{"allOf", {{{"$ref", "#"}}}}}}}}};
  // A cycle comes back to a subschema with the same value in hand. In "a cycle beside a recursion
  // that ends", the reference under properties moves on to member a and would end, while the one
  // under anyOf applies the root to the same value again. The loop definition is refused although
  // the root never reaches it. The cases copy doubling and chain, so both must be complete by this
  // point.
  const Case cases[] = {
      {"the root names itself", {{"$ref", "#"}}, "cycle"},
      {"two definitions name each other",
       {{"$ref", "#/definitions/a"},
        {"definitions",
         {{"a", {{"$ref", "#/definitions/b"}}}, {"b", {{"allOf", {{{"$ref", "#/definitions/a"}}}}}}}}},
       "cycle"},
      {"a cycle through if and then",
       {{"definitions", {{"a", {{"if", true}, {"then", {{"$ref", "#/definitions/a"}}}}}}},
        {"$ref", "#/definitions/a"}},
       "cycle"},
      {"a cycle through a dependency", {{"dependencies", {{"a", {{"$ref", "#"}}}}}}, "cycle"},
      {"a cycle beside a recursion that ends",
       {{"properties", {{"a", {{"$ref", "#"}}}}}, {"anyOf", {{{"$ref", "#"}}}}},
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
    // A back-reference would be tried only on a text, and "^(?=x)" matches no name in this
    // document, yet both schemas are refused: a pattern is judged whether or not the document
    // would use it.
    app::SettingsCheck check = app::validateSettings(json{{"a", "text"}}, c.schema);
    EXPECT_EQ(check.outcome, Outcome::failed);
    EXPECT_NE(check.failure.find(c.why), std::string::npos) << check.failure;
  }
  // What recursion that ends costs is the document's: refused only for the one that is too much.
  const Case deep[] = {{"twice at every level", doubles, "too complex"},
                       {"four deep at every level", longWay, "too deep"}};
  for (const Case& c : deep) {
    SCOPED_TRACE(c.name);
    // With three levels the doubling schema checks the innermost 1 along 2^3 = 8 paths, which is
    // affordable, and a number has no properties, so the recursion ends there.
    EXPECT_EQ(app::validateSettings(nested("a", 3, json(1)), c.schema).outcome, Outcome::valid);
    // With 200 levels it is 2^200 paths for the first schema and, at four subschemas a level, a
    // depth of about 800 for the second. Nesting alone is not the reason: the next test passes 255
    // nested objects through a plain self-reference.
    app::SettingsCheck check = app::validateSettings(nested("a", 200, json(1)), c.schema);
    EXPECT_EQ(check.outcome, Outcome::failed);
    EXPECT_NE(check.failure.find(c.why), std::string::npos) << check.failure;
  }
}

// Apart from the one for propertyNames, the refused documents go wrong only at their innermost
// level, so they would pass if the recursion were cut short.
TEST(SettingsSchema, RecursionThatTakesAPartOfTheDocumentIsFollowed) {
  struct Case {
    const char* name;
    json schema;
    json document;
    bool valid;
  };
  const json tree = json::parse(R"({"type": "object", "required": ["name"],
      "properties": {"name": {"type": "string"}, "children": {"type": "array", "items": {"$ref": "#"}}}})");
  const json named = json::parse(
      R"({"patternProperties": {"^n": {"$ref": "#"}}, "additionalProperties": {"type": "integer"}})");
  // The member names are put through this same schema as texts. maxLength ignores the object and
  // applies to its names, so "abc" passes with 3 characters and "abcd" fails with 4. A text has no
  // member names, which ends the recursion.
  const json names = json::parse(R"({"propertyNames": {"$ref": "#"}, "maxLength": 3})");
  const json wrapped = json::parse(R"({"$ref": "#/definitions/node",
      "definitions": {"node": {"anyOf": [{"type": "integer"}, {"type": "array", "items": {"$ref": "#/definitions/node"}}]}}})");
  const Case cases[] = {
      {"a tree", tree,
       json::parse(
           R"({"name": "root", "children": [{"name": "leaf"}, {"name": "inner", "children": [{"name": "x"}]}]})"),
       true},
      {"a tree with a nameless node deep down", tree,
       json::parse(R"({"name": "root", "children": [{"name": "inner", "children": [{}]}]})"), false},
      {"through patternProperties", named, json::parse(R"({"n1": {"n2": {"x": 1}}})"), true},
      {"through additionalProperties deep down", named, json::parse(R"({"n1": {"n2": {"x": "one"}}})"),
       false},
      {"through propertyNames", names, json::parse(R"({"abc": 1})"), true},
      {"a name too long for propertyNames", names, json::parse(R"({"abcd": 1})"), false},
      {"items inside anyOf", wrapped, json::parse("[1, [2, [3]]]"), true},
      {"a text deep inside anyOf", wrapped, json::parse(R"([1, [2, ["3"]]])"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::SettingsCheck check = app::validateSettings(c.document, c.schema);
    EXPECT_EQ(check.outcome, c.valid ? Outcome::valid : Outcome::notValid)
        << check.failure << check.errorListText();
  }
  // As deep as a document can be read, neither the validator nor its preparation recurses away.
  const json deepest = nested("children", 255, json::array());
  const json list = {{"properties", {{"children", {{"type", "array"}, {"items", {{"$ref", "#"}}}}}}}};
  json listDocument = json::array();
  // Each round puts the document in a list and that list in an object, so 127 rounds around the
  // first empty list make 255 nested containers. The innermost list meets the root schema as an
  // item, and properties say nothing about a list.
  for (int i = 0; i < 127; ++i) listDocument = json{{"children", json::array({listDocument})}};
  EXPECT_EQ(app::validateSettings(listDocument, list).outcome, Outcome::valid);
  const json self = {{"properties", {{"children", {{"$ref", "#"}}}}}, {"type", {"object", "array"}}};
  EXPECT_EQ(app::validateSettings(deepest, self).outcome, Outcome::valid);
}

TEST(SettingsSchema, PatternsAndFormatsGiveTheValidatorsAnswersWithoutRunningAway) {
  struct Case {
    const char* name;
    json schema;
    json document;
    bool valid;
  };
  // For 25:00 the first branch can take just the 2 and then needs a colon, and the second allows
  // only 0 to 3 after the 2, so neither gets past the 5. The number 7 is refused by type; the
  // pattern has no say over anything but a text.
  const json time = {
      {"type", "object"},
      {"properties", {{"at", {{"type", "string"}, {"pattern", "^([01]?[0-9]|2[0-3]):[0-5][0-9]$"}}}}}};
  // n_x matches both patterns and has to meet both: "ab" does, while "abc" is a string but longer
  // than 2. additionalProperties applies only to names that are neither listed under properties
  // nor matched by a pattern, so "other" is refused and "fixed" is not.
  const json names = {{"type", "object"},
                      {"properties", {{"fixed", {{"type", "integer"}}}}},
                      {"patternProperties", {{"^n_", {{"type", "string"}}}, {"_x$", {{"maxLength", 2}}}}},
                      {"additionalProperties", false}};
  const std::string longText(200000, '1');
  // In "^(a+)+$" the 5000 letters can be split into groups in 2^4999 ways, which a plain
  // backtracking matcher would try before giving up at the b. The 200000 digits would instead
  // strain a matcher that recurses for each character. Not all the dates follow the calendar: 29
  // February passes in 2023, as the day is held against the longest that month can be, and a year
  // of 200000 digits is accepted.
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
  // The quotes make this look for the keyword itself. That works because no property of this
  // schema is called pattern or format, which the dump would show in the same way.
  EXPECT_EQ(text.find("\"pattern\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"format\""), std::string::npos) << text;
}

// Numbers by their value, as draft 7 and the settings' reader take them.
TEST(SettingsSchema, WholeNumbersWithAPointAreIntegersAndMultiplesGoByTheDecimals) {
  // Schema and document are kept as text so that the parser decides how a number is held: 2.0
  // becomes a floating-point value and 7 an integer, a difference that must not change the answer.
  struct Case {
    const char* name;
    const char* schema;
    const char* document;
    bool valid;
  };
  // 19.99 and 0.01 have no exact binary form, so a remainder taken on doubles need not be 0; by
  // their decimals the first is 1999 times the second, while 19.995 is 1999.5 times. 0.0075 by
  // 0.0001 comes out as 75 in the same way. 1e308 divided by 0.123456789 is about 8.1e308, more
  // than a double can hold, so that quotient cannot decide the case.
  const Case cases[] = {
      {"2.0 is an integer", R"({"type": "integer"})", "2.0", true},
      {"2.5 is not", R"({"type": "integer"})", "2.5", false},
      {"beside another type", R"({"type": ["string", "integer"]})", "2.0", true},
      {"a list of them", R"({"items": {"type": ["string", "integer"]}})", "[2.0, \"x\", 2.5]", false},
      {"a whole number beyond 64 bits", R"({"type": "integer"})", "1e52", true},
      {"an integer stays one", R"({"type": "integer"})", "7", true},
      {"19.99 by 0.01", R"({"multipleOf": 0.01})", "19.99", true},
      {"19.995 by 0.01", R"({"multipleOf": 0.01})", "19.995", false},
      {"any integer by 1e-8", R"({"multipleOf": 1e-8})", "12391239123", true},
      {"4.5 by 2", R"({"multipleOf": 2})", "4.5", false},
      {"-35 by 7", R"({"multipleOf": 7})", "-35", true},
      {"0.0075 by 0.0001", R"({"multipleOf": 0.0001})", "0.0075", true},
      {"1e308 by 0.123456789", R"({"multipleOf": 0.123456789})", "1e308", false},
      {"a text is no number", R"({"multipleOf": 3})", "\"4\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::SettingsCheck check = app::validateSettings(json::parse(c.document), json::parse(c.schema));
    EXPECT_EQ(check.outcome, c.valid ? Outcome::valid : Outcome::notValid)
        << check.failure << check.errorListText();
  }
  // A refusal is told as the keyword's.
  app::SettingsCheck check = app::validateSettings(
      json::parse(R"({"price": 19.995, "count": 2.5})"),
      json::parse(R"({"properties": {"price": {"multipleOf": 0.01}, "count": {"type": "integer"}}})"));
  ASSERT_EQ(check.errors.size(), 2u) << check.errorListText();
  EXPECT_EQ(
      check.errorListText(),
      "count: Value type not permitted by 'type' constraint.\nprice: Value should be a multiple of 0.01");

  // The bundle's schema takes a duration written 90.0, and the program reads it as 90 seconds.
  json shipped = bundleFile("settings.json");
  shipped["morningHabits"][0]["durationSeconds"] = 90.0;
  EXPECT_EQ(app::validateSettings(shipped, bundleFile("settings-schema.json")).outcome, Outcome::valid);
}

// Every error at its member, with nothing that only repeats it.
TEST(SettingsSchema, ErrorsLieAtTheirMembers) {
  json document = bundleFile("settings.json");
  document["breakAfterMinutes"] = 0;
  document["morningHabits"][0]["name"] = "";
  document.erase("shutOffTime");
  // The space keeps this name from being written in the plain dotted form, so the error text has
  // to use ["odd key"][0].
  document["odd key"] = json::array({1});
  json schema = bundleFile("settings-schema.json");
  schema["properties"]["odd key"] = {{"items", {{"maximum", 0.5}}}};
  const app::SettingsCheck check = app::validateSettings(document, schema);
  ASSERT_EQ(check.outcome, Outcome::notValid);
  std::vector<std::pair<json, std::string>> errors;
  for (const app::SettingsError& e : check.errors) errors.emplace_back(e.path, e.message);
  const std::vector<std::pair<json, std::string>> expected = {
      {json::array({"breakAfterMinutes"}), "Expected number greater than or equal to 1"},
      {json::array({"morningHabits", 0, "name"}), "String should be no fewer than 1 characters in length."},
      {json::array({"odd key", 0}), "Expected number less than or equal to 0.5"},
      {json::array({"shutOffTime"}), "Missing required property 'shutOffTime'."},
  };
  // Comparing the whole list means that an extra report saying only that morningHabits or one of
  // its items failed would break the test. The errors come in the order of their paths, and a
  // missing member is placed under its own name, not at the object that lacks it.
  EXPECT_EQ(errors, expected) << check.errorListText();
  EXPECT_EQ(check.errorListText(),
            "breakAfterMinutes: Expected number greater than or equal to 1\n"
            "morningHabits[0].name: String should be no fewer than 1 characters in length.\n"
            "[\"odd key\"][0]: Expected number less than or equal to 0.5\n"
            "shutOffTime: Missing required property 'shutOffTime'.");
  // A report that a part failed is told when nothing under it is.
  const app::SettingsCheck alone = app::validateSettings(
      json::parse(R"({"a": [1]})"), json::parse(R"({"properties": {"a": {"items": false}}})"));
  // Stops before front(), which must not be called on an empty list. The schema false refuses the
  // item without a keyword below it to blame, so the error is expected at a, the member that holds
  // the list.
  ASSERT_FALSE(alone.errors.empty());
  EXPECT_EQ(alone.errors.front().path, json::array({"a"})) << alone.errorListText();
}

TEST(SettingsSchema, TheBundlesCopyTakesTheBundlesDocumentAndRefusesWhatWouldBreakADay) {
  const json schema = bundleFile("settings-schema.json");
  const json shipped = bundleFile("settings.json");
  // bundleFile gives null for a file it cannot read, so the test stops here and does not go on to
  // validate nothing.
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
  // Each case changes one member of a fresh copy of a valid document, so the refusal can only come
  // from that member. 1.5 shows that a break interval is not merely held against its minimum of 1.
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
      // The pointer is split into its parent and its last name: "/morningHabits/0/name" erases
      // name from the first habit, and "/breakAfterMinutes" has the document itself as its parent.
      // at() throws if the parent is missing.
      document.at(c.at.parent_pointer()).erase(c.at.back());
    } else {
      // Unlike at(), this operator adds a member that the shipped document lacks, so a case does
      // not depend on the bundle setting it.
      document[c.at] = c.value;
    }
    EXPECT_EQ(app::validateSettings(document, schema).outcome, Outcome::notValid);
  }
}

}  // namespace
