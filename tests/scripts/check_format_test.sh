#!/usr/bin/env bash
# scripts/check_format.sh on small planted trees: it names the files clang-format would change and
# only those, skips build folders, and in a git tree takes new files but not ignored or deleted ones.
# check_format_test.sh SOURCE_ROOT
set -euo pipefail
src=$1
script="$src/scripts/check_format.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

formatted='int answer() { return 42; }'
unformatted='int   answer( ) {return 42;}'

# run TREE: sets status and said (the standard error and output together).
run() {
  set +e
  said=$(QUORVEL_JOBS=2 bash "$script" "$1" 2>&1)
  status=$?
  set -e
}
expect_status() { [ "$status" = "$1" ] || fail "$2: exit status $status, not $1: $said"; }
expect_said() { grep -qF -- "$1" <<<"$said" || fail "$2: does not say \"$1\": $said"; }
expect_not_said() { ! grep -qF -- "$1" <<<"$said" || fail "$2: says \"$1\": $said"; }

# A plain folder: every *.h and *.cpp outside build folders.
plain="$work/plain"
mkdir -p "$plain/app" "$plain/build-release/gen"
cp "$src/.clang-format" "$plain/"
echo "$formatted" >"$plain/app/good.cpp"
echo "$unformatted" >"$plain/app/bad.h"
echo "$unformatted" >"$plain/build-release/gen/made.cpp"
echo "$unformatted" >"$plain/app/notes.txt"
run "$plain"
expect_status 1 "plain tree"
expect_said "differs from clang-format: app/bad.h" "plain tree"
expect_not_said "good.cpp" "plain tree"
expect_not_said "made.cpp" "plain tree (build folder)"
expect_said "1 of 2 files differ" "plain tree"

echo "$formatted" >"$plain/app/bad.h"
run "$plain"
expect_status 0 "plain tree once formatted"
expect_said "all 2 files are formatted" "plain tree once formatted"

# A git tree: tracked and new files, not the ignored ones nor a tracked file deleted since.
repo="$work/repo"
mkdir -p "$repo/ignored"
git -C "$repo" init -q
cp "$src/.clang-format" "$repo/"
echo '/ignored/' >"$repo/.gitignore"
echo "$formatted" >"$repo/kept.cpp"
echo "$formatted" >"$repo/gone.cpp"
git -C "$repo" add .clang-format .gitignore kept.cpp gone.cpp
rm "$repo/gone.cpp"
echo "$unformatted" >"$repo/new.cpp"
echo "$unformatted" >"$repo/ignored/skip.cpp"
run "$repo"
expect_status 1 "git tree"
expect_said "differs from clang-format: new.cpp" "git tree"
expect_not_said "skip.cpp" "git tree (ignored)"
expect_not_said "gone.cpp" "git tree (deleted)"
expect_said "1 of 2 files differ" "git tree"

# Without the formatter it says so and fails.
set +e
said=$(CLANG_FORMAT=no-such-clang-format bash "$script" "$plain" 2>&1)
status=$?
set -e
expect_status 2 "missing formatter"
expect_said "no-such-clang-format is not installed" "missing formatter"

[ "$failures" = 0 ] || exit 1
echo "check_format.sh: all cases hold"
