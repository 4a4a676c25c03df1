#!/usr/bin/env bash
# Fails when a file includes a folder on a higher floor: scripts/check_includes.sh [ROOT]
# Each folder lists the project folders its files may include (the most specific folder's rule
# holds); anything else of the project's is an upward or sideways include. System and library
# headers are not checked.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

subsystems="app/routine app/focus app/leaving app/preferences"
below_subsystems="app/controls app/shared platform/ui platform/os"
rules="
platform/os            platform/os
platform/ui            platform/ui platform/os
platform/sim           platform/sim platform/ui platform/os
platform/linux         platform/linux platform/ui platform/os
platform/desktop       platform/desktop platform/ui platform/os
platform/desktop/linux platform/desktop/linux platform/desktop platform/linux platform/ui platform/os
app/shared             app/shared platform/ui platform/os
app/controls           app/controls app/shared platform/ui platform/os
app/routine            $subsystems $below_subsystems
app/focus              $subsystems $below_subsystems
app/leaving            $subsystems $below_subsystems
app/preferences        $subsystems $below_subsystems
app/shell              app/top app/shell $subsystems $below_subsystems
app/top                app/top app/shell $subsystems $below_subsystems
"

# file:line:#include "target" for every project include, then one awk pass over them.
grep -rnE --include='*.h' --include='*.cpp' --include='*.in' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(app|platform)/' app platform |
  awk -v rules="$rules" '
    BEGIN {
      n = split(rules, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (split(lines[i], f, " ") < 2) continue
        key = f[1]; allowed[key] = ""
        for (j = 2; j in f; j++) allowed[key] = allowed[key] " " f[j]
        delete f
      }
    }
    # The folder of a path; "app/top" stands for the files directly in app/.
    function folder(path,   d) {
      d = path; sub(/\/[^\/]*$/, "", d)
      return d == "app" ? "app/top" : d
    }
    # The most specific rule for a folder: the longest key it lies in.
    function ruleOf(dir,   k, best) {
      best = ""
      for (k in allowed)
        if ((dir == k || index(dir, k "/") == 1) && length(k) > length(best)) best = k
      return best
    }
    {
      file = $0; sub(/:.*/, "", file)
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
      rule = ruleOf(folder(file))
      if (rule == "") next
      tdir = folder(target); ok = 0
      m = split(allowed[rule], a, " ")
      for (i = 1; i <= m; i++) if (tdir == a[i] || index(tdir, a[i] "/") == 1 && a[i] != "app/top") ok = 1
      if (!ok) { printf "%s: includes %s, above its floor (allowed:%s)\n", file, target, allowed[rule] > "/dev/stderr"; bad = 1 }
    }
    END { exit bad }
  '
