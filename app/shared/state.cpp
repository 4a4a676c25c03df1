/*
 * Holds the one ProgramState, resets it, and answers the lookups built on it: the bundle's names
 * and the enum case names. The state's address never changes, because the module-level names in
 * state.h are references into it.
 */
#include "app/shared/state.h"

#include <utility>

#include "app/shared/AVMonitor.h"
#include "platform/os/host.h"

namespace app {

ProgramState& programState() {
  static ProgramState s;
  return s;
}

ScreenControllers& screenControllers() { return programState().screens; }

// Kept outside ProgramState, so a reset does not swap the mutex it is holding.
std::recursive_mutex& madeOnceLock() {
  static std::recursive_mutex m;
  return m;
}

// Swaps contents rather than objects, so the references in state.h stay valid.
void resetProgramState() {
  ProgramState old;
  {
    std::lock_guard lock(madeOnceLock());
    std::swap(old, programState());
  }
  // `old` goes here, outside the lock: controllers' destructors may run code of their own.
}

namespace {
// The returned reference leads into the state; a reset empties it, and the next call asks the host
// again.
const BundleNames& bundleNames() {
  std::lock_guard lock(madeOnceLock());
  std::optional<BundleNames>& names = programState().bundleNames;
  if (!names) {
    const os::Bundle& b = os::Host::current().bundle();
    names = BundleNames{b.name, b.identifier};
  }
  return *names;
}
}  // namespace

const std::string& selfAppName() { return bundleNames().name; }
const std::string& mainAppBundelId() { return bundleNames().identifier; }

// The variadic part swallows the "= 111" of a list entry, which a case label has no use for.
#define QV_CASE_NAME(name, ...) \
  case Cases::name:             \
    return #name;
#define QV_CASE_NAMES(Type, CASES)         \
  const char* caseName(Type value) {       \
    using Cases = Type;                    \
    switch (value) { CASES(QV_CASE_NAME) } \
    return "";                             \
  }
QV_CASE_NAMES(CURRENTSTATE, QV_CURRENTSTATE_CASES)
QV_CASE_NAMES(ACTION, QV_ACTION_CASES)
QV_CASE_NAMES(FocusModeTimeType, QV_FOCUSMODETIMETYPE_CASES)
#undef QV_CASE_NAMES
#undef QV_CASE_NAME

}  // namespace app
