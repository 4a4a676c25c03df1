#!/usr/bin/env bash
# Fails when a file includes a folder on a higher floor: scripts/check_includes.sh [ROOT]
# Each folder lists the project folders its files may include; a file is judged by the most
# specific folder with a rule of its own, and so is the folder it includes (a subfolder with its
# own rule, such as platform/desktop/linux, is not open to its parent's files). Anything else of the
# project's is an upward or sideways include. System and library headers are not checked.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

below_subsystems="app/controls app/shared platform/ui platform/os"
subsystems="app/routine app/focus app/leaving app/preferences"
# The subsystems' floor: the only includes allowed from one subsystem into another. The routine's
# blocking window stands lowest; the focus block and the leaving roads drive it; the preferences
# edit all three.
subsystem_edges="
app/focus       app/routine
app/leaving     app/routine
app/preferences app/routine app/focus app/leaving
"
rules="
platform/os            platform/os
platform/ui            platform/ui platform/os
platform/sim           platform/sim platform/ui platform/os
platform/linux         platform/linux platform/ui platform/os
platform/desktop       platform/desktop platform/ui platform/os
platform/desktop/linux platform/desktop/linux platform/desktop platform/linux platform/ui platform/os
app/shared             app/shared platform/ui platform/os
app/controls           app/controls app/shared platform/ui platform/os
app/shell              app/top app/shell $subsystems $below_subsystems
app/top                app/top app/shell $subsystems $below_subsystems
"
for subsystem in $subsystems; do
  rules+="$subsystem $subsystem $(awk -v s="$subsystem" '$1 == s { $1 = ""; print }' <<<"$subsystem_edges") $below_subsystems
"
done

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
      # The included folder counts as the folder whose rule holds there.
      tdir = ruleOf(folder(target)); ok = 0
      m = split(allowed[rule], a, " ")
      for (i = 1; i <= m; i++) if (tdir == a[i]) ok = 1
      if (!ok) { printf "%s: includes %s, above its floor (allowed:%s)\n", file, target, allowed[rule] > "/dev/stderr"; bad = 1 }
    }
    END { exit bad }
  '
