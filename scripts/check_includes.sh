#!/usr/bin/env bash
# Fails when a file includes a folder on a higher floor, judged on what the compiler resolved:
#   scripts/check_includes.sh ROOT BUILD [OBJECT...]
# BUILD is the build folder: its compile_commands.json and the dependency records of its objects
# (Ninja's deps log, else the OBJECT.d file beside each object). Every project file a compilation
# opened has each of its #include lines matched to the file the compiler took for it (the
# including file's folder first for "...", then the compilation's -iquote and -I folders), so every
# spelling is judged: "app/x.h", <app/x.h>, "../x.h", "sub/x.h". Without OBJECTs every object the
# records name is judged.
#
# The folders and what each may include are the table in include_floors.txt beside this script; a
# file is judged by the most specific folder with a rule of its own, and so is the folder it
# includes (a subfolder with its own rule, such as platform/desktop/linux, is not open to its
# parent's files). Anything else of the project's (tests/, tools/, src/ ...) is an upward or
# sideways include. Headers outside the project, and what the compiler did not open, are not
# judged. A header that the build configures from ROOT/X.in (BUILD/generated/X) stands in X's
# folder.
set -euo pipefail
root=$(cd "${1:?the source folder}" && pwd)
build=$(cd "${2:?the build folder}" && pwd)
shift 2

# The floors: one line a folder, then the folders its files may include.
floors="$(dirname "${BASH_SOURCE[0]}")/include_floors.txt"
[ -f "$floors" ] || {
  echo "check_includes: the floors' table $floors is missing" >&2
  exit 1
}
rules=$(sed 's/#.*//' "$floors")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The objects asked for, as absolute paths.
: >"$work/objects"
for object in "$@"; do
  case "$object" in /*) ;; *) object="$build/$object" ;; esac
  echo "$object" >>"$work/objects"
done

# The dependency records, one block per object: "@ OBJECT", then the files its compilation opened,
# the source first, as recorded (relative to the build folder or absolute).
records="$work/records"
: >"$records"
ninja=${NINJA:-ninja}
if [ -f "$build/.ninja_deps" ]; then
  # A copy, read by a Ninja of its own: the build that runs this check is still writing the log.
  # Its manifest names the objects to list (the log's paths are the build folder's own).
  mkdir "$work/ninja"
  cp "$build/.ninja_deps" "$work/ninja/.ninja_deps"
  {
    printf 'rule compiled\n  command = :\n  deps = gcc\n'
    if [ -s "$work/objects" ]; then
      sed "s|^$build/||" "$work/objects"
    else
      "$ninja" -C "$build" -t targets all | awk -F': ' '$2 ~ /_COMPILER__/ { print $1 }'
    fi | sed 's/^/build /; s/$/: compiled/'
  } >"$work/ninja/build.ninja"
  "$ninja" -C "$work/ninja" -n -t deps 2>/dev/null |
    awk '/^[^ ].*: #deps / { sub(/: #deps .*/, ""); print "@ " $0; next } /^    / { sub(/^ +/, ""); print }' >>"$records"
fi
# The compiler's own dependency files (a build without Ninja's log keeps them beside the objects).
depfiles() {
  if [ -s "$work/objects" ]; then
    while read -r object; do [ -f "$object.d" ] && echo "$object.d"; done <"$work/objects"
  elif [ ! -f "$build/.ninja_deps" ]; then
    find "$build" -name '*.o.d' -not -path '*/CMakeFiles/CMakeScratch/*'
  fi
  return 0
}
depfiles | while read -r depfile; do
  object=${depfile%.d}
  # Make's syntax: "target: dep dep \" over continued lines, a space in a name escaped.
  awk -v object="$object" '
    { line = line $0 }
    /\\$/ { sub(/\\$/, "", line); next }
    END {
      gsub(/\\ /, "\001", line)
      sub(/^[^:]*:[ \t]*/, "", line)
      print "@ " object
      n = split(line, deps, /[ \t]+/)
      for (i = 1; i <= n; i++) if (deps[i] != "") { gsub("\001", " ", deps[i]); print deps[i] }
    }' "$depfile" >>"$records"
done

[ -f "$build/compile_commands.json" ] || {
  echo "check_includes: $build/compile_commands.json is missing (CMAKE_EXPORT_COMPILE_COMMANDS)" >&2
  exit 1
}

awk -v rules="$rules" -v root="$root" -v build="$build" -v objectList="$work/objects" \
    -v database="$build/compile_commands.json" '
  # A path made absolute (from the build folder) and plain: no ".", no "dir/..", no doubled "/".
  function norm(path,   n, parts, out, i, k, depth) {
    if (substr(path, 1, 1) != "/") path = build "/" path
    n = split(path, parts, "/"); depth = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == ".." && depth > 0 && out[depth] != "..") { depth--; continue }
      out[++depth] = parts[i]
    }
    path = ""
    for (k = 1; k <= depth; k++) path = path "/" out[k]
    return path == "" ? "/" : path
  }
  function dirname(path) { sub(/\/[^\/]*$/, "", path); return path == "" ? "/" : path }
  # The project path of a file, "" for a file outside the project (or a build product).
  function projectPath(path) {
    if (index(path, build "/generated/") == 1) return substr(path, length(build "/generated/") + 1)
    if (index(path, build "/") == 1) return ""
    if (index(path, root "/") == 1) return substr(path, length(root "/") + 1)
    return ""
  }
  # The folder of a project path; "app/top" stands for the files directly in app/.
  function folder(path,   d) {
    d = path; sub(/\/[^\/]*$/, "", d)
    if (d == path) d = ""
    return d == "app" ? "app/top" : d
  }
  # The most specific rule for a folder: the longest key it lies in.
  function ruleOf(dir,   k, best) {
    best = ""
    for (k in allowed)
      if ((dir == k || index(dir, k "/") == 1) && length(k) > length(best)) best = k
    return best
  }
  function isProjectDir(dir) { return index(dir "/", root "/") == 1 || index(dir "/", build "/") == 1 }
  # The search folders of one compile command: "quote" for -iquote, "dirs" for -I and -isystem, in
  # order, up to the last one inside the project (the system folders behind it cannot come first).
  function readCommand(command, file,   n, t, i, flag, dir, q, d, lastQ, lastD, nq, nd, k) {
    gsub(/\\"/, "", command)
    n = split(command, t, /[ \t]+/); nq = 0; nd = 0; lastQ = 0; lastD = 0
    for (i = 1; i <= n; i++) {
      flag = ""; dir = ""
      if (t[i] ~ /^-iquote/) { flag = "q"; dir = substr(t[i], 8) }
      else if (t[i] ~ /^-isystem/) { flag = "d"; dir = substr(t[i], 9) }
      else if (t[i] ~ /^-I/) { flag = "d"; dir = substr(t[i], 3) }
      else continue
      if (dir == "") dir = t[++i]
      dir = norm(dir)
      if (flag == "q") { q[++nq] = dir; if (isProjectDir(dir)) lastQ = nq }
      else { d[++nd] = dir; if (isProjectDir(dir)) lastD = nd }
    }
    quoteDirs[file] = ""; searchDirs[file] = ""
    for (k = 1; k <= lastQ; k++) quoteDirs[file] = quoteDirs[file] "\n" q[k]
    for (k = 1; k <= lastD; k++) searchDirs[file] = searchDirs[file] "\n" d[k]
  }
  # The #include lines of a file, once: kind ("q" or "a") and the name written.
  function readIncludes(path,   line, n, kind, name) {
    if (path in includeCount) return
    n = 0
    while ((getline line < path) > 0) {
      if (line !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
      sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
      kind = substr(line, 1, 1) == "<" ? "a" : "q"
      name = substr(line, 2); sub(/[">].*/, "", name)
      includeKind[path, ++n] = kind; includeName[path, n] = name
    }
    close(path)
    includeCount[path] = n
  }
  # The file the compiler took for `name` written in `from`: the first place of the search that
  # the compilation opened; "" when it took none of the project.
  function resolve(from, kind, name, source,   places, n, i, candidate, list) {
    if (substr(name, 1, 1) == "/") return (norm(name) in opened) ? norm(name) : ""
    list = (kind == "q" ? "\n" dirname(from) quoteDirs[source] : "") searchDirs[source]
    n = split(substr(list, 2), places, "\n")
    for (i = 1; i <= n; i++) {
      candidate = norm(places[i] "/" name)
      if (candidate in opened) return candidate
    }
    return ""
  }
  # Every include of every project file with a floor that this compilation opened.
  function judgeCompilation(   source, path, from, i, target, to, key) {
    if (object == "") return
    source = firstOpened != "" ? firstOpened : anyOpened
    if (wanted && !(object in asked)) return
    if (wanted) found[object] = 1
    # A record of a source since removed (Ninja keeps it) says nothing of the tree.
    if (!wanted && (getline probe < source) < 0) return
    close(source)
    if (!(source in searchDirs)) {
      printf "check_includes: no compile command for %s (%s)\n", source, object > "/dev/stderr"
      bad = 1
      return
    }
    for (path in opened) {
      from = projectPath(path)
      if (from == "" || ruleOf(folder(from)) == "") continue
      readIncludes(path)
      for (i = 1; i <= includeCount[path]; i++) {
        target = resolve(path, includeKind[path, i], includeName[path, i], source)
        if (target == "") continue
        to = projectPath(target)
        if (to == "") continue
        key = from SUBSEP to
        if (!(key in edges))
          edges[key] = includeKind[path, i] == "a" ? "<" includeName[path, i] ">" : "\"" includeName[path, i] "\""
      }
    }
  }
  BEGIN {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) {
      if (split(lines[i], f, " ") < 2) continue
      key = f[1]; allowed[key] = ""
      for (j = 2; j in f; j++) allowed[key] = allowed[key] " " f[j]
      delete f
    }
    wanted = 0
    while ((getline line < objectList) > 0) { asked[norm(line)] = 1; wanted = 1 }
    # compile_commands.json as CMake writes it: one "key": "value" a line.
    while ((getline line < database) > 0) {
      if (line ~ /^[ \t]*"command":/) { command = line; sub(/^[ \t]*"command": *"/, "", command); sub(/",?[ \t]*$/, "", command) }
      else if (line ~ /^[ \t]*"file":/) {
        file = line; sub(/^[ \t]*"file": *"/, "", file); sub(/",?[ \t]*$/, "", file)
        readCommand(command, norm(file))
      }
    }
  }
  /^@ / { judgeCompilation(); object = norm(substr($0, 3)); firstOpened = ""; anyOpened = ""; delete opened; next }
  {
    path = norm($0)
    # A sanitizer ignore list or the like may be named before the source: the source is the
    # first file that has a compile command.
    if (firstOpened == "" && (path in searchDirs)) firstOpened = path
    if (anyOpened == "") anyOpened = path
    opened[path] = 1
  }
  END {
    judgeCompilation()
    for (o in asked) if (!(o in found)) {
      printf "check_includes: no dependency record for %s (was it compiled?)\n", o > "/dev/stderr"
      bad = 1
    }
    for (key in edges) {
      split(key, pair, SUBSEP); file = pair[1]; target = pair[2]
      rule = ruleOf(folder(file))
      tdir = ruleOf(folder(target)); ok = 0
      m = split(allowed[rule], a, " ")
      for (i = 1; i <= m; i++) if (tdir == a[i]) ok = 1
      if (ok) continue
      written = edges[key] == "\"" target "\"" ? "" : " as " edges[key]
      printf "%s: includes %s%s, above its floor (allowed:%s)\n", file, target, written, allowed[rule] > "/dev/stderr"
      bad = 1
    }
    exit bad
  }
' "$records"
