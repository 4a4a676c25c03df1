#!/usr/bin/env bash
# Fails when a file includes a folder on a higher floor: scripts/check_includes.sh [ROOT]
# Each folder lists the project folders its files may include; anything else of the project's is
# an upward (or sideways) include. System and library headers are not checked.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

subsystems="app/routine app/focus app/leaving app/preferences"
declare -A allowed=(
  [platform/os]="platform/os"
  [platform/ui]="platform/ui platform/os"
  [platform/sim]="platform/sim platform/ui platform/os"
  [platform/linux]="platform/linux platform/ui platform/os"
  [platform/desktop]="platform/desktop platform/linux platform/ui platform/os"
  [app/shared]="app/shared platform/ui platform/os"
  [app/controls]="app/controls app/shared platform/ui platform/os"
  [app/routine]="$subsystems app/controls app/shared platform/ui platform/os"
  [app/focus]="$subsystems app/controls app/shared platform/ui platform/os"
  [app/leaving]="$subsystems app/controls app/shared platform/ui platform/os"
  [app/preferences]="$subsystems app/controls app/shared platform/ui platform/os"
  [app/shell]="app app/shell $subsystems app/controls app/shared platform/ui platform/os"
  [app]="app app/shell $subsystems app/controls app/shared platform/ui platform/os"
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  depth=""
  # app/ itself holds only the top-level files; its subfolders have rules of their own.
  [ "$folder" = app ] && depth="-maxdepth 1"
  while IFS= read -r file; do
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      case "$target" in app/* | platform/* | tools/* | tests/*) ;; *) continue ;; esac
      # "app" alone stands for the top-level files, not for every folder under it.
      dir=${target%/*}
      ok=0
      for prefix in ${allowed[$folder]}; do
        if [ "$dir" = "$prefix" ] || { [ "$prefix" != app ] && [[ "$dir" == "$prefix"/* ]]; }; then ok=1; break; fi
      done
      if [ $ok = 0 ]; then
        echo "$file: includes $target, above its floor (allowed: ${allowed[$folder]})" >&2
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$folder" $depth -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \))
done
exit $status
