#!/usr/bin/env bash
# The raw-timer check on planted objects, compiled for real against the platform's headers: each
# case is a function body and whether the check lets its object pass.
#   tests/scripts/check_timers_test.sh PATH/TO/check_timers.sh
set -uo pipefail
check=${1:?the timer check script}
root=$(cd "$(dirname "$check")/.." && pwd)
compiler=${CXX:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=planted_verdicts.sh
source "$(dirname "$0")/planted_verdicts.sh"

# what  expected  body (one line)
cases='
the word of the program|pass|static os::MainQueueTimer t{"planted"}; t.start(1, true, [] {}); t.stop();
work handed to the main queue|pass|os::DispatchQueue::main().async([] {}); os::performAfterDelay(1, [] {});
a handle stopped and forgotten|refuse|os::TimerRef t; os::stopAndForget(t);
a timer made under a using-directive|refuse|using namespace os; auto t = Timer::make(1, false, [](Timer&) {});
a timer added to the main run loop|refuse|os::RunLoop::main().add(nullptr, os::RunLoopMode::Default);
a timer of a new thread|refuse|(void)os::scheduledTimerOnNewThread(1, true, [](os::Timer&) {});
the class timer taken out of its class|refuse|static os::MainQueueTimer t{"planted"}; t.timer()->invalidate();
'

while IFS='|' read -r what expected body; do
  [ -n "$what" ] || continue
  mkdir -p "$work/CMakeFiles/planted.dir/app/shell"
  source="$work/planted.cpp"
  object="$work/CMakeFiles/planted.dir/app/shell/planted.cpp.o"
  printf '#include "platform/os/main_queue_timer.h"\n#include "platform/os/runloop.h"\nvoid planted() { %s }\n' \
    "$body" >"$source"
  if ! "$compiler" -std=c++20 -I"$root" -c "$source" -o "$object" 2>"$work/err"; then
    fail "$what did not compile" "$work/err"
    continue
  fi
  if bash "$check" "$object" 2>"$work/err"; then got=pass; else got=refuse; fi
  judge "$what" "$expected" "$got" "$work/err" "^app/shell/planted.cpp: a raw timer (os::"
done <<<"$cases"

finish
