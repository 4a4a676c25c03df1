// The rules of the focus types in the preferences: names unique when lower-cased, the name and
// place of a duplicate, which types may be removed, where a new type goes.
#include "app/preferences/focus_type_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/focus/focus_types.h"

namespace {

using app::focusTypeEntry;

// Checks the focus type rules as plain functions over a list of entries, with no screen or stored
// data involved. Lists are built from names, or from the built-in Meetings and default types, and
// passed to the function under test, mostly from tables of cases. The rules depend on one another:
// a duplicate's name has to be free under the same lower-cased comparison that guards typed names,
// and copies and new types are placed so that the default type stays last.
focusTypeEntry named(const std::string& name) { return app::newFocusType(name, "FF8800"); }

// Keeps the order of the names, so an index such as skip refers to the same position in both
// lists.
std::vector<focusTypeEntry> typesNamed(const std::vector<std::string>& names) {
  std::vector<focusTypeEntry> out;
  for (const auto& n : names) out.push_back(named(n));
  return out;
}

TEST(FocusTypeNames, AvailableOnlyWhenNoOtherTypeHoldsItLowerCased) {
  struct Case {
    std::vector<std::string> names;
    std::string candidate;
    // The row being edited, or nullopt when the name is for a new type.
    std::optional<size_t> skip;
    bool available;
  };
  const std::vector<Case> cases = {
      {{"Work"}, "work", std::nullopt, false},
      {{"Work"}, "WORK", std::nullopt, false},
      {{"Work"}, " Work", std::nullopt, true},  // nothing is trimmed
      {{"Work"}, "WORK", 0, true},              // its own row is left out
      {{"Work", "Play"}, "play", 0, false},
      {{"Caf\u00e9"}, "CAFE\u0301", std::nullopt, false},  // canonically equivalent
      {{"   "}, "   ", std::nullopt, false},
      {{}, "Anything", std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::isFocusNameAvailable(typesNamed(c.names), c.candidate, c.skip), c.available)
        << c.candidate;
  }
}

TEST(FocusTypeNames, NamelessEntriesAreSkipped) {
  // A name stored as a number is not turned into text, so the entry has no name and "3" remains
  // free.
  std::vector<focusTypeEntry> types = {app::readFocusType({{"name", os::Value::integer(3)}})};
  EXPECT_TRUE(app::isFocusNameAvailable(types, "3"));
}

TEST(FocusTypeDuplicate, TakesTheFirstFreeNumberedName) {
  struct Case {
    std::vector<std::string> names;
    std::string original;
    std::string expected;
  };
  // The number is added to the whole name, so a copy of "Work 1" is "Work 1 1", not "Work 2".
  // Taken numbers are found whatever their case: with "Work 1" and "WORK 2" present, the next is
  // 3.
  const std::vector<Case> cases = {
      {{"Work"}, "Work", "Work 1"},
      {{"Work", "Work 1"}, "Work", "Work 2"},
      {{"Work", "work 1"}, "Work", "Work 2"},
      {{"Work", "Work 1"}, "Work 1", "Work 1 1"},
      {{"Work", "Work 1", "WORK 2"}, "Work", "Work 3"},
      {{""}, "", " 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::duplicateName(typesNamed(c.names), c.original), c.expected) << c.original;
  }
}

TEST(FocusTypeDuplicate, CopyIsAnOrdinaryTypeThatIsOff) {
  std::vector<focusTypeEntry> types = {app::meetingsFocusType(), app::defaultFocusType()};
  // Switched on so that the copy's isOn being false is a real change and not just carried over.
  types[0].isOn = true;
  for (size_t row = 0; row < types.size(); ++row) {
    focusTypeEntry copy = app::duplicateFocusType(types, types[row]);
    // The markers are absent from the copy, not set to false. The difference counts, as the last
    // check of this test shows.
    EXPECT_EQ(copy.isDefault, std::nullopt);
    EXPECT_EQ(copy.isMeetings, std::nullopt);
    EXPECT_EQ(copy.isOn, false);
    EXPECT_EQ(copy.appsArray, types[row].appsArray);
    EXPECT_EQ(copy.urlsArray, types[row].urlsArray);
    EXPECT_EQ(copy.color, types[row].color);
    EXPECT_EQ(copy.isAllowedAllApps, types[row].isAllowedAllApps);
  }
  // The default type's copy goes before it, so the default type stays last; others go after.
  EXPECT_EQ(app::duplicateIndex(1, types[1]), 1u);
  EXPECT_EQ(app::duplicateIndex(0, types[0]), 1u);
  focusTypeEntry markedFalse = named("X");
  markedFalse.isDefault = false;
  // The default marker is present but false, and the copy still goes to index 4 and not 5: its
  // presence decides, not its value.
  EXPECT_EQ(app::duplicateIndex(4, markedFalse), 4u);
}

TEST(FocusTypeRemoval, BuiltInAndRunningTypesStay) {
  focusTypeEntry running = named("Deep work");
  running.isOn = true;
  // Both built in and running: the built-in refusal takes precedence.
  focusTypeEntry runningMeetings = app::meetingsFocusType();
  runningMeetings.isOn = true;
  // The text "true" is not a boolean, so this type does not count as running and may be removed.
  focusTypeEntry onAsText =
      app::readFocusType({{"name", os::Value::string("Odd")}, {"isOn", os::Value::string("true")}});
  struct Case {
    focusTypeEntry type;
    app::FocusTypeRemoval expected;
  };
  const std::vector<Case> cases = {
      {app::defaultFocusType(), app::FocusTypeRemoval::builtIn},
      {app::meetingsFocusType(), app::FocusTypeRemoval::builtIn},
      {runningMeetings, app::FocusTypeRemoval::builtIn},
      {running, app::FocusTypeRemoval::running},
      {named("Reading"), app::FocusTypeRemoval::allowed},
      {onAsText, app::FocusTypeRemoval::allowed},
  };
  for (const Case& c : cases) EXPECT_EQ(app::removalRefusal(c.type), c.expected);
}

TEST(FocusTypeNew, GoesJustBeforeTheDefaultTypeWhichAnEmptyListGetsBack) {
  std::vector<focusTypeEntry> empty;
  // Returns the index for the new type without inserting it. An empty list first gets its default
  // type, so the index is 0.
  EXPECT_EQ(app::prepareForNewType(empty), 0u);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].isDefault, true);

  std::vector<focusTypeEntry> two = {app::meetingsFocusType(), app::defaultFocusType()};
  // The default type is already there, so nothing is added and the new type takes its index, 1.
  EXPECT_EQ(app::prepareForNewType(two), 1u);
  EXPECT_EQ(two.size(), 2u);

  // Every member but the markers.
  const focusTypeEntry made = app::newFocusType("  Focus ", "7F0000");
  // The spaces around the name are kept. isDefault and isMeetings are left out, so the comparison
  // also requires them to be unset.
  EXPECT_EQ(made, (focusTypeEntry{.name = "  Focus ",
                                  .color = "7F0000",
                                  .appsArray = std::vector<std::string>{},
                                  .urlsArray = std::vector<std::string>{},
                                  .isOn = false,
                                  .isAllowedAllApps = true,
                                  .isAllowedAllUrls = true}));
}

}  // namespace
