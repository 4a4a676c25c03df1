#!/usr/bin/env bash
# Fails when an object of the program's code reaches a raw timer: scripts/check_timers.sh OBJECT...
# The program's code has one word for a timer, os::MainQueueTimer (platform/os/main_queue_timer.h),
# which owns the stale check a raw timer leaves to its caller. Judged on the compiled objects, so
# every spelling counts (a using-directive, an alias, a macro, an inline function of a header): an
# object that refers to or defines a function of os::Timer, os::RunLoop or
# os::scheduledTimerOnNewThread holds a raw timer.
set -euo pipefail
bad=0
for object in "$@"; do
  found=$(nm -C "$object" | grep -oE 'os::(Timer::~?|RunLoop::|scheduledTimerOnNewThread)[A-Za-z_]*' | sort -u || true)
  [ -n "$found" ] || continue
  source=$(sed -E 's|.*\.dir/(\./)?||; s|\.o$||' <<<"$object")
  while read -r symbol; do
    echo "$source: a raw timer ($symbol): a timer of the program is an os::MainQueueTimer" >&2
  done <<<"$found"
  bad=1
done
exit $bad
