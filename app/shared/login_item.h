#pragma once
// The application's own entry in the user's login items, added at every start when it is
// missing. An item counts as the application's when it resolves to the bundle path (a trailing
// '/' aside); items that do not resolve are skipped. No reference to the list or an item is kept
// between calls. When the list cannot be read nothing changes.
#include <optional>

#include "platform/os/host.h"

namespace app {

struct LoginItemReferences {
  // The first item of the list that is the application's.
  std::optional<os::LoginItem> existingReference;
  // Where a new item goes: after the last item; none for the front of an empty list.
  std::optional<os::LoginItem> lastReference;
};

class LaunchOnStartup {
 public:
  // True adds the bundle after the last item unless it is there already; false removes it
  // through addLoginitem and prints what was removed.
  static void setLaunchAtStartup(bool shouldBeAdded);
  // nullopt when the login items cannot be read.
  static std::optional<LoginItemReferences> itemReferencesInLoginItems();
};

class addLoginitem {
 public:
  // Removes the last item of the list that is the application's and returns it; none when there
  // is none (or the list cannot be read).
  std::optional<os::LoginItem> itemRefInLoginItems();
};

}  // namespace app
