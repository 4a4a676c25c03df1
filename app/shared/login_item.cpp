/*
 * Adds the application's bundle to the user's login items or takes it out, recognising it by the
 * path an item resolves to. setLaunchAtStartup first asks itemReferencesInLoginItems, which finds
 * the present entry and the insertion point in one snapshot. Removal is left to addLoginitem,
 * which reads the list again and makes its own search.
 */
#include "app/shared/login_item.h"

#include <string>

namespace app {

namespace {

// Stops at one character so that the root "/" does not become an empty path.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isBundle(const std::optional<std::string>& resolved, const std::string& bundlePath) {
  return resolved && withoutTrailingSlash(*resolved) == withoutTrailingSlash(bundlePath);
}

}  // namespace

std::optional<LoginItemReferences> LaunchOnStartup::itemReferencesInLoginItems() {
  os::Host& host = os::Host::current();
  os::LoginItems& items = host.loginItems();
  auto snapshot = items.snapshot();
  if (!snapshot) return std::nullopt;
  LoginItemReferences refs;
  // back() on an empty list is undefined. Empty references mean a readable list without items,
  // where adding may go ahead; nullopt means an unreadable one, where nothing is done.
  if (snapshot->empty()) return refs;
  refs.lastReference = snapshot->back();
  for (const os::LoginItem& item : *snapshot) {
    if (isBundle(items.resolve(item), host.bundle().path)) {
      refs.existingReference = item;
      break;
    }
  }
  return refs;
}

void LaunchOnStartup::setLaunchAtStartup(bool shouldBeAdded) {
  os::Host& host = os::Host::current();
  auto refs = itemReferencesInLoginItems();
  if (!refs) return;
  if (shouldBeAdded) {
    if (!refs->existingReference) host.loginItems().insert(host.bundle().path, refs->lastReference);
    return;
  }
  if (!refs->existingReference) return;
  if (auto removed = addLoginitem().itemRefInLoginItems()) host.console().print(removed->id);
}

std::optional<os::LoginItem> addLoginitem::itemRefInLoginItems() {
  os::Host& host = os::Host::current();
  os::LoginItems& items = host.loginItems();
  auto snapshot = items.snapshot();
  if (!snapshot) return std::nullopt;
  // The loop has no break, so a later match replaces an earlier one: with matches in places 1 and
  // 3, the third is removed. The removal waits until the search is over.
  std::optional<os::LoginItem> found;
  for (const os::LoginItem& item : *snapshot)
    if (isBundle(items.resolve(item), host.bundle().path)) found = item;
  if (found) items.remove(*found);
  return found;
}

}  // namespace app
