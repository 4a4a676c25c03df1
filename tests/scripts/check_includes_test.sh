#!/usr/bin/env bash
# The include check on planted trees: each case plants one file with one include and says whether
# the check lets it pass. tests/scripts/check_includes_test.sh PATH/TO/check_includes.sh
set -uo pipefail
check=${1:?the include check script}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file  included header  expected (pass / refuse)
cases="
platform/desktop/window.cpp       platform/desktop/linux/host.h  refuse
platform/desktop/linux/host.cpp   platform/desktop/window.h      pass
platform/linux/bridge/relay.cpp   platform/linux/files.h         pass
platform/linux/files.cpp          platform/linux/bridge/relay.h  pass
platform/ui/view.cpp              platform/desktop/window.h      refuse
app/routine/thirdVc.cpp           app/leaving/abort_road.h       refuse
app/routine/thirdVc.cpp           app/focus/focus_types.h        refuse
app/focus/focusSummaryVc.cpp      app/preferences/generalVc.h    refuse
app/leaving/abort_road.cpp        app/routine/ViewController.h   pass
app/leaving/abort_road.cpp        app/focus/focus_types.h        refuse
app/preferences/generalVc.cpp     app/leaving/enterPasswordVc.h  pass
app/controls/Button.cpp           app/routine/ViewController.h   refuse
app/shared/state.cpp              app/controls/Button.h          refuse
app/shell/AppDelegate.cpp         app/main_storyboard.h          pass
app/main_storyboard.cpp           app/preferences/generalVc.h    pass
app/routine/thirdVc.cpp           app/main_storyboard.h          refuse
app/routine/thirdVc.cpp           app/unknown/thing.h            refuse
"

failures=0
while read -r file header expected; do
  [ -n "$file" ] || continue
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/app" "$tree/platform" "$tree/$(dirname "$file")"
  printf '#include "%s"\n' "$header" >"$tree/$file"
  if bash "$check" "$tree" 2>"$work/err"; then got=pass; else got=refuse; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file including $header: expected $expected, got $got" >&2
    failures=$((failures + 1))
  elif [ "$got" = refuse ] && ! grep -q "^$file: includes $header" "$work/err"; then
    echo "FAIL: $file including $header was refused without naming it:" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  fi
done <<<"$cases"

# The tree as it stands passes.
if ! bash "$check" 2>"$work/err"; then
  echo "FAIL: the project's own tree is refused:" >&2
  cat "$work/err" >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all cases as expected"
exit $((failures > 0))
