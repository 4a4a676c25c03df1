#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it under the root's .clang-format:
# scripts/check_format.sh [ROOT]
# Names every such file and their count on the standard error. The files are the *.h and *.cpp
# files git knows in ROOT (tracked, or new and not ignored), else every one outside the build
# folders; none is generated or vendored (generated sources live in the build folders).
# CLANG_FORMAT picks the formatter (default clang-format, Debian's 14, as scripts/setup.sh
# installs it); QUORVEL_JOBS how many run side by side.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "check_format: $formatter is not installed (bash scripts/setup.sh installs it)" >&2
  exit 2
fi

# NUL-separated paths of the files that are there (git still lists one deleted from the worktree).
list_files() {
  candidates | while IFS= read -r -d '' f; do [ ! -f "$f" ] || printf '%s\0' "$f"; done
}
candidates() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z --cached --others --exclude-standard -- '*.h' '*.cpp'
  else
    find . \( -name '.git' -o -name 'build*' \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
      sed -z 's|^\./||'
  fi
}

# Batches run side by side, each writing the files it found differing into a file of its own; a
# batch that fails for another reason writes what clang-format said, marked with "!".
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
list_files | xargs -0 -r -n 40 -P "${QUORVEL_JOBS:-$(nproc)}" sh -c '
  out=$1 formatter=$2; shift 2
  said=$("$formatter" --dry-run -Werror "$@" 2>&1 >/dev/null) && exit 0
  names=$(printf "%s\n" "$said" | sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
  if [ -n "$names" ]; then printf "%s\n" "$names"; else printf "%s\n" "$said" | sed "s/^/!/"; fi >"$out/batch.$$"
' _ "$out" "$formatter"
if grep -hs '^!' "$out"/batch.* >&2; then
  echo "check_format: $formatter failed" >&2
  exit 2
fi
differing=$(cat "$out"/batch.* 2>/dev/null | sort || true)
total=$(list_files | tr -cd '\0' | wc -c)

if [ -n "$differing" ]; then
  printf '%s\n' "$differing" | sed 's/^/check_format: differs from clang-format: /' >&2
  count=$(printf '%s\n' "$differing" | wc -l)
  echo "check_format: $count of $total files differ; $formatter -i FILE... formats them" >&2
  exit 1
fi
echo "check_format: all $total files are formatted"
