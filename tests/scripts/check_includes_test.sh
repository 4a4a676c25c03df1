#!/usr/bin/env bash
# The include check on planted trees, compiled for real: each case plants one file with one include,
# compiles it (a header through a source beside it) and says whether the check lets it pass, then
# the project's own build is checked as it stands.
#   tests/scripts/check_includes_test.sh PATH/TO/check_includes.sh BUILD_FOLDER
set -uo pipefail
check=${1:?the include check script}
project_build=${2:?the project build folder}
compiler=${CXX:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=planted_verdicts.sh
source "$(dirname "$0")/planted_verdicts.sh"

# file  include as written  the header it names  expected (pass / refuse)
cases='
platform/desktop/window.cpp       "platform/desktop/linux/host.h"  platform/desktop/linux/host.h  refuse
platform/desktop/linux/host.cpp   "platform/desktop/window.h"      platform/desktop/window.h      pass
platform/linux/bridge/relay.cpp   "platform/linux/files.h"         platform/linux/files.h         pass
platform/linux/files.cpp          "platform/linux/bridge/relay.h"  platform/linux/bridge/relay.h  pass
platform/ui/view.cpp              "platform/desktop/window.h"      platform/desktop/window.h      refuse
app/routine/thirdVc.cpp           "app/leaving/abort_road.h"       app/leaving/abort_road.h       refuse
app/routine/thirdVc.cpp           "app/focus/focus_types.h"        app/focus/focus_types.h        refuse
app/focus/focusSummaryVc.cpp      "app/preferences/generalVc.h"    app/preferences/generalVc.h    refuse
app/leaving/abort_road.cpp        "app/routine/ViewController.h"   app/routine/ViewController.h   pass
app/leaving/abort_road.cpp        "app/focus/focus_types.h"        app/focus/focus_types.h        refuse
app/preferences/generalVc.cpp     "app/leaving/enterPasswordVc.h"  app/leaving/enterPasswordVc.h  pass
app/controls/Button.cpp           "app/routine/ViewController.h"   app/routine/ViewController.h   refuse
app/shared/state.cpp              "app/controls/Button.h"          app/controls/Button.h          refuse
app/shell/AppDelegate.cpp         "app/main_storyboard.h"          app/main_storyboard.h          pass
app/main_storyboard.cpp           "app/preferences/generalVc.h"    app/preferences/generalVc.h    pass
app/routine/thirdVc.cpp           "app/main_storyboard.h"          app/main_storyboard.h          refuse
app/routine/thirdVc.cpp           "app/unknown/thing.h"            app/unknown/thing.h            refuse
app/routine/thirdVc.cpp           <app/leaving/abort_road.h>       app/leaving/abort_road.h       refuse
app/routine/thirdVc.cpp           "../leaving/abort_road.h"        app/leaving/abort_road.h       refuse
app/routine/thirdVc.h             "../leaving/abort_road.h"        app/leaving/abort_road.h       refuse
app/routine/thirdVc.cpp           "tests/support/harness.h"        tests/support/harness.h        refuse
app/shell/AppDelegate.cpp         "tools/quorvel-sim/runner.h"     tools/quorvel-sim/runner.h     refuse
platform/desktop/window.cpp       "linux/host.h"                   platform/desktop/linux/host.h  refuse
tools/quorvel-web/web_helper.cpp  "platform/desktop/web_channel.h" platform/desktop/web_channel.h pass
tools/quorvel-web/web_helper.cpp  "platform/linux/files.h"         platform/linux/files.h         refuse
tools/quorvel-web/web_helper.cpp  "app/shared/state.h"             app/shared/state.h             refuse
platform/desktop/web_engine.cpp   "tools/quorvel-web/web_helper.h" tools/quorvel-web/web_helper.h refuse
platform/desktop/linux/host.cpp   "tools/quorvel-web/web_helper.h" tools/quorvel-web/web_helper.h refuse
app/leaving/abort_road.cpp        "../routine/ViewController.h"    app/routine/ViewController.h   pass
app/routine/thirdVc.cpp           <app/routine/thirdVc_parts.h>    app/routine/thirdVc_parts.h    pass
app/routine/thirdVc.cpp           <string>                         -                              pass
'

# Plants `file` including `written` (and the header it names) in a fresh tree, compiles it as the
# project's build does and runs the check on that compilation. A fourth argument is a file the
# dependency record names before the source, as a sanitizer's ignore list is.
plant_and_check() {
  local file=$1 written=$2 header=$3 named_first=${4:-}
  local tree="$work/tree" build="$work/build"
  rm -rf "$tree" "$build"
  mkdir -p "$tree/app" "$tree/platform" "$tree/$(dirname "$file")" "$build"
  [ "$header" = - ] || { mkdir -p "$tree/$(dirname "$header")" && : >"$tree/$header"; }
  printf '#include %s\n' "$written" >"$tree/$file"
  local source="$tree/$file"
  case "$file" in
    *.h)
      source="$tree/${file%.h}_planted.cpp"
      printf '#include "%s"\n' "$file" >"$source"
      ;;
  esac
  local command="$compiler -std=c++20 -I$tree -MD -MF planted.o.d -o planted.o -c $source"
  printf '[\n{\n  "directory": "%s",\n  "command": "%s",\n  "file": "%s"\n}\n]\n' \
    "$build" "$command" "$source" >"$build/compile_commands.json"
  (cd "$build" && $command) || return 125
  [ -z "$named_first" ] || sed -i "1s|: |: $named_first |" "$build/planted.o.d"
  bash "$check" "$tree" "$build" planted.o
}

while read -r file written header expected; do
  [ -n "$file" ] || continue
  plant_and_check "$file" "$written" "$header" 2>"$work/err"
  case $? in
    0) got=pass ;;
    125)
      fail "$file including $written did not compile" "$work/err"
      continue
      ;;
    *) got=refuse ;;
  esac
  judge "$file including $written" "$expected" "$got" "$work/err" "^$file: includes $header"
done <<<"$cases"

# A record that names a file without a compile command before the source still judges the source.
: >"$work/ignorelist.txt"
for verdict in 'pass "app/routine/ViewController.h"' 'refuse "app/focus/focus_types.h"'; do
  read -r expected written <<<"$verdict"
  header=${written//\"/}
  plant_and_check app/leaving/abort_road.cpp "$written" "$header" "$work/ignorelist.txt" 2>"$work/err"
  case $? in 0) got=pass ;; 125) got=uncompiled ;; *) got=refuse ;; esac
  judge "abort_road.cpp including $written after an ignore list" "$expected" "$got" "$work/err" \
    "^app/leaving/abort_road.cpp: includes $header"
done

# The project's own compilations pass.
bash "$check" "$(cd "$(dirname "$check")/.." && pwd)" "$project_build" 2>"$work/err" ||
  fail "the project's own tree is refused" "$work/err"

finish
