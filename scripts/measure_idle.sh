#!/usr/bin/env bash
# Measures the CPU that quorvel and the X server use while the program idles or keeps a screen
# up, on a virtual X display with a tray host:
#   scripts/measure_idle.sh [--screen NAME]... [--mascot MASCOT] [--build DIR] [--user NAME]
#                           [--smaps DIR] [--sway] [SECONDS]
# SECONDS (600 by default) are measured after the screen is up. NAME is one of
#   idle       the morning routine already done: nothing covers the screen, only the scheduler ticks
#   welcome    the first run's welcome (a fresh home)
#   countdown  a habit's count-down (the morning list's start button clicked once it shows)
#   shutoff    the shut-off cover of the night, reached as a person does: the night begins at the
#              start-up, the focus summary's Continue and the evening list's one short habit are
#              clicked with xdotool
#   video      a habit's count-down with its activity video playing: a page on 127.0.0.1 of the
#              measurement's own, with an HTML5 video of a clip ffmpeg makes (test pattern, VP8);
#              the habit ends 20 s after the measured span, its finished screen's button ends the
#              routine, and 60 s after the habit's end the program and the processes of its pages
#              are measured once more
#   preferences  idle, then the preferences window opened from the tray icon's menu, its Settings
#              tab's web editor shown, the window closed (as a window manager's close button asks);
#              prints the memory (as video does) and the threads of the program and its web
#              helper while idle, with the editor up, at the close and 60 s after it (SECONDS
#              are not used)
#   routine    a user's idle: the morning routine of one short habit gone through as a person does
#              (its start button, then its finished screen's button), then, 60 s after the
#              routine's end, the preferences round as for preferences (its "idle" is that moment)
#   all        the four at once (not video, preferences or routine), each on its own display
# (idle when none is named). --mascot MASCOT (stretch, walk, breathe, water or dance) makes every
# count-down show that mascot: the program runs on a copy of the resources where each mascot's
# picture is that one. Each runs in a throw-away home prepared so the program shows that
# screen (shutoff: the night's first) at any time of day: a stored day whose night lies hours away
# (idle: the program's own day with its times moved). Before and after the measured span the run
# checks that the screen named is what shows (the debug log's screens, the program's mapped
# windows) and fails, exit status 1, when it is not. Each prints the CPU time of quorvel and of its X server as a
# share of one core (in clock ticks, and by the scheduler's own accounts to the nanosecond, also
# as the CPU of one 5-second tick) and the context switches a minute of each of its threads; idle
# also prints /usr/bin/time -v's report; idle and video print the processes of the web pages (the
# program's web helper and Chromium's processes below it; none while no web view was shown) and,
# for video, their CPU and the resident, proportional and private memory of the program, of its web
# helper and of Chromium's processes, each apart, before the habit, at the end of the measured span
# and 60 s after the habit's end, and whether the program itself maps Qt WebEngine (the program's
# resident memory also by kind: anonymous, of files, shared with the X server). --build DIR uses
# that build folder instead of building. --user NAME runs the program as that (ordinary) user, as
# people run it, with Chromium's sandbox on (as root Chromium runs without it). --smaps DIR keeps
# the program's /proc/PID/smaps at each memory line, as DIR/SCREEN-LABEL.smaps, to tell apart what
# a difference is made of. --sway runs idle or countdown on a headless sway instead, the program
# on Wayland by its own choice (no X display), the start button reached with Tab and space typed
# by wtype; it prints the program's and sway's CPU and the load average at the span's end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=600
screens=()
build=""
mascot=""
user=""
smaps=""
sway=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screens+=("$2"); shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --mascot) mascot="${2#mascot_}"; shift 2 ;;
    --user) user="$2"; shift 2 ;;
    --sway) sway=1; shift ;;
    --smaps) mkdir -p "$2"; smaps=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,47p' "$0"; exit 0 ;;
    *) seconds="$1"; shift ;;
  esac
done
[ ${#screens[@]} -eq 0 ] && screens=(idle)
if [ "${screens[*]}" = "all" ]; then screens=(idle welcome countdown shutoff); fi
for s in "${screens[@]}"; do
  case "$s" in idle|welcome|countdown|shutoff|video|preferences|routine) ;; *) echo "unknown screen: $s" >&2; exit 2 ;; esac
done
if [ -n "$sway" ]; then
  for s in "${screens[@]}"; do
    case "$s" in idle|countdown) ;; *) echo "--sway measures idle or countdown, not $s" >&2; exit 2 ;; esac
  done
fi
if [ -n "$user" ] && ! id -u "$user" >/dev/null 2>&1; then
  echo "no such user: $user (make one, e.g. useradd -m $user)" >&2
  exit 2
fi
if [ -n "$mascot" ] && [ ! -f "$root/resources/mascot_$mascot.gif" ]; then
  echo "unknown mascot: $mascot (one of: $(cd "$root/resources" && ls mascot_*.gif | sed 's/mascot_//; s/\.gif//' | tr '\n' ' '))" >&2
  exit 2
fi

bash "$root/scripts/setup.sh"
need=()
tools=(xvfb trayer time python3 xdotool)
[[ " ${screens[*]} " == *" video "* ]] && tools+=(ffmpeg)
[ -n "$sway" ] && tools+=(sway wtype)
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi
if [ -n "$build" ]; then
  dir=$(cd "$build" && pwd)
else
  dir=$(bash "$root/scripts/build.sh" | tail -n 1)
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # What each measurement started, should it not have ended it itself.
  for f in "$work"/*/pids; do
    [ -f "$f" ] && xargs -r kill -KILL <"$f" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# Stores the defaults that make the program show `screen` at start-up: plist FILE SCREEN
# [VIDEO_ADDRESS VIDEO_HABIT_SECONDS].
prepare_defaults() {
  python3 - "$1" "$2" "${3:-}" "${4:-0}" "$root/resources/settings.json" <<'PY'
import datetime, json, plistlib, sys
path, screen = sys.argv[1], sys.argv[2]
video = sys.argv[3] if len(sys.argv) > 3 else ""
video_seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 0
if screen == "welcome":
    sys.exit(0)  # a fresh home: the first run, which shows its welcome before any night
now_local = datetime.datetime.now()
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
def hhmm(minutes_from_now):
    return (now_local + datetime.timedelta(minutes=minutes_from_now)).strftime("%H:%M")
# The working day is the 16 hours around now and the night the 8 beyond them, so the screen named
# shows at any time of day (a day across midnight is one the program keeps).
def habit(name, seconds):
    return {"name": name, "durationSeconds": seconds, "videoUrl": []}
day = {"morningHabits": [habit("Stretch", 1800), habit("Plan the day", 300)],
       "eveningHabits": [habit("Tidy the desk", 300)],
       "breakActivities": [habit("Walk around", 300)],
       "breakAfterMinutes": 600, "startTime": hhmm(-60 * 8), "shutOffTime": hhmm(60 * 8)}
# Used before, and today's routine shown.
defaults = {"kUserdefaultsFirstRun": True, "kUserdefaultsIsAppEnabled": True,
            "UserdefaultsLastHabitShowDate": now}
if screen not in ("idle", "preferences"):
    # No offers on top of the screen measured.
    defaults.update({"kUserdefaultsPromptToRememberHabit": False, "kUserdefaultsPomodoroModeEnabled": False})
if screen == "video":
    # The one habit of the morning, ending after the measured span: then no web view shows.
    day["morningHabits"] = [habit("Stretch", video_seconds)]
    day["morningHabits"][0]["videoUrl"] = [video]
if screen == "routine":
    day["morningHabits"] = [habit("Stretch", 20)]
if screen in ("countdown", "video", "routine"):
    # The day starts now and the routine was last shown yesterday: the morning list comes up.
    day["startTime"] = hhmm(-1)
    defaults["UserdefaultsLastHabitShowDate"] = now - datetime.timedelta(days=1)
elif screen == "shutoff":
    # Shut off an hour ago, the next start hours away: the night's screens come up at start-up.
    # Nothing of the night is stored; the measurement goes through its screens.
    day["shutOffTime"], day["startTime"] = hhmm(-60), hhmm(60 * 6)
    day["eveningHabits"] = [habit("Tidy the desk", 10)]
if screen in ("idle", "preferences"):
    # The program's own day, as before, with only its times moved around now: its shut-off at
    # 21:00 would otherwise bring the night's cover to a run after it.
    with open(sys.argv[5]) as f:
        day = dict(json.load(f), startTime=day["startTime"], shutOffTime=day["shutOffTime"])
defaults["kUserdefaultsSelectedJson"] = json.dumps(day)
with open(path, "wb") as f:
    plistlib.dump(defaults, f, fmt=plistlib.FMT_BINARY)
PY
}

# The centre of the largest button of one colour on the screen of Xvfb's frame buffer file (an
# XWD image): find_button FILE [white|white-lowest]; the style's accent colour unless white;
# white-lowest: the lowest white button rather than the largest. Prints "x y", nothing when no
# such button shows. A focus ring has that colour too, but only its outline.
find_button() {
  python3 - "$1" "${2:-accent}" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
white = sys.argv[2].startswith("white")
lowest = sys.argv[2] == "white-lowest"
header = struct.unpack(">25I", data[:100])
size, width, height, bpp, line = header[0], header[4], header[5], header[11], header[12]
colours = header[19]
start = size + colours * 12
step = bpp // 8
rows = {}
for y in range(0, height, 2):
    row = data[start + y * line:start + y * line + width * step]
    for x in range(0, width, 2):
        b, g, r = row[x * step], row[x * step + 1], row[x * step + 2]
        if white:
            hit = r == g == b == 255
        else:
            hit = abs(r - 0x3b) < 6 and abs(g - 0x6f) < 6 and abs(b - 0xd8) < 6
        if hit:
            rows.setdefault(y, []).append(x)
# Bands of rows with such pixels, a few pixels apart at most: one button each.
bands = []
for y in sorted(rows):
    if bands and y - bands[-1][-1] <= 4:
        bands[-1].append(y)
    else:
        bands.append([y])
if lowest:
    # Bands of a button's size, not a stray pixel's.
    bands = [band for band in bands if sum(len(rows[y]) for y in band) > 50]
    best = bands[-1] if bands else []
else:
    best = max(bands, key=lambda band: sum(len(rows[y]) for y in band), default=[])
if sum(len(rows[y]) for y in best) > 50:
    # A band may hold another button's outline beside it: the button is the longest run of its
    # fullest row, and the rows around it that run's middle goes through.
    row = max(best, key=lambda y: len(rows[y]))
    runs, run = [], [rows[row][0]]
    for x in rows[row][1:]:
        if x - run[-1] <= 2:
            run.append(x)
        else:
            runs.append(run)
            run = [x]
    runs.append(run)
    longest = max(runs, key=len)
    cx = (longest[0] + longest[-1]) // 2
    top = bottom = row
    while top - 2 in rows and cx in rows[top - 2]:
        top -= 2
    while bottom + 2 in rows and cx in rows[bottom + 2]:
        bottom += 2
    print(cx, (top + bottom) // 2)
PY
}

# Clicks the button that find_button finds: click_button HOME DISPLAY_NUMBER [white|white-lowest];
# false when none shows.
click_button() {
  local at
  at=$(find_button "$1/fb/Xvfb_screen0" "${3:-}")
  [ -n "$at" ] || return 1
  # shellcheck disable=SC2086
  DISPLAY=":$2" xdotool mousemove $at click 1
}

# Waits up to SECONDS for the debug log to hold a line with TEXT: logged HOME TEXT SECONDS.
logged() {
  local log="$1/home/.local/share/app.quorvel.Quorvel/Debug_Logs.txt"
  for _ in $(seq "$(($3 * 5))"); do
    grep -qF -- "$2" "$log" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# Whether SCREEN is what shows: check_screen HOME SCREEN PID DISPLAY_NUMBER; prints what shows
# instead, nothing when it is the screen named. The debug log says which screens came (the home is
# fresh, so it holds this run alone) and the X server which of the program's windows are mapped: a
# screen of the routine or the night covers the display, the idle program shows no window but its
# tray icon.
check_screen() {
  local log="$1/home/.local/share/app.quorvel.Quorvel/Debug_Logs.txt"
  local night=("Showing Focus Summary" "Initiate and run Evening Habits." "Showing Shut Off screen.")
  local need=() refuse=()
  case "$2" in
    idle | preferences) refuse=("Showing first time welcome activity." "Showing morning habits." "${night[@]}"
      "Showing Starting Focus Mode view") ;;
    welcome) need=("Showing first time welcome activity."); refuse=("Showing morning habits." "${night[@]}") ;;
    countdown | video) need=("current startFirstMorningHabit called")
      refuse=("current morning Habit Over called" "${night[@]}") ;;
    shutoff) need=("Showing Shut Off screen.") ;;
    routine) need=("morning habit Finished"); refuse=("${night[@]}" "Showing Starting Focus Mode view") ;;
  esac
  local line
  for line in "${need[@]}"; do
    grep -qF -- "$line" "$log" 2>/dev/null || { echo "the log lacks \"$line\""; return; }
  done
  for line in "${refuse[@]}"; do
    grep -qF -- "$line" "$log" 2>/dev/null && { echo "the log holds \"$line\""; return; }
  done
  local big=0 w
  for w in $(DISPLAY=":$4" xdotool search --onlyvisible --pid "$3" 2>/dev/null); do
    DISPLAY=":$4" xdotool getwindowgeometry "$w" 2>/dev/null |
      awk '/Geometry:/ {split($2, g, "x"); exit !(g[1] >= 400 && g[2] >= 300)}' && big=$((big + 1))
  done
  # On sway the program's windows are Wayland's, which the log's screens stand for.
  [ -n "$4" ] || return 0
  local windowless=0
  case "$2" in idle | preferences | routine) windowless=1 ;; esac
  if [ "$windowless" -eq 1 ] && [ "$big" -gt 0 ]; then
    echo "$big window(s) of the program shown"
  elif [ "$windowless" -eq 0 ] && [ "$big" -eq 0 ]; then
    echo "no window of the program shown"
  fi
}

# Clicks the centre of the view whose path in the program's view list ends with SUFFIX:
# click_view HOME DISPLAY_NUMBER SUFFIX [SECONDS]; waits for it to show up to SECONDS (10).
click_view() {
  local at=""
  for _ in $(seq "$((${4:-10} * 5))"); do
    at=$(awk -v want="$3" 'substr($1, length($1) - length(want) + 1) == want {
      printf "%d %d\n", $2 + $4 / 2, $3 + $5 / 2 }' "$1/frames" 2>/dev/null | tail -n 1)
    [ -n "$at" ] && break
    sleep 0.2
  done
  [ -n "$at" ] || return 1
  # shellcheck disable=SC2086
  DISPLAY=":$2" xdotool mousemove $at click 1
}

# Asks the program's window named NAME to close, as a window manager's close button does (a
# WM_DELETE_WINDOW message): close_window DISPLAY_NUMBER PID NAME.
close_window() {
  local w
  w=$(DISPLAY=":$1" xdotool search --onlyvisible --pid "$2" --name "^$3\$" 2>/dev/null | head -n 1)
  [ -n "$w" ] || return 1
  DISPLAY=":$1" python3 - "$w" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
e = ClientMessage(type=33, send_event=1, window=int(sys.argv[1]), format=32)  # ClientMessage
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
PY
}

# The threads of a process and of its web helper by name, one line: threads LABEL PID.
threads() {
  local p line="  $1 threads:"
  for p in "$2" $(helpers "$2"); do
    [ "$p" = "$2" ] || [ "$(cat "/proc/$p/comm" 2>/dev/null)" = quorvel-web ] || continue
    line="$line $(cat "/proc/$p/comm" 2>/dev/null) $(ls "/proc/$p/task" 2>/dev/null | wc -l) ("
    line="$line$(cat /proc/"$p"/task/*/comm 2>/dev/null | sort | uniq -c | awk '{printf "%s%s×%s", (NR > 1 ? ", " : ""), $2, $1}'))"
  done
  echo "$line"
}

# The preferences window as a person opens it and closes it, with the memory and the threads at
# each step: preferences_round HOME DISPLAY_NUMBER PID [SCREEN]; adds to HOME/memory. SCREEN (idle)
# is what must show once the window closed.
preferences_round() {
  { memory idle "$3"; threads idle "$3"; } >>"$1/memory"
  click_view "$1" "$2" "(tray)" || { echo "  the tray icon was not found" >>"$1/memory"; return; }
  click_view "$1" "$2" "btnPreferences" || { echo "  the menu's Preferences was not found" >>"$1/memory"; return; }
  click_view "$1" "$2" "tabBar/tab2" || { echo "  the Settings tab was not found" >>"$1/memory"; return; }
  click_view "$1" "$2" "btnEditSettings" || { echo "  Edit Settings was not found" >>"$1/memory"; return; }
  sleep 10  # the editor page loads in the web helper
  { memory editor "$3"; threads editor "$3"; } >>"$1/memory"
  close_window "$2" "$3" Preferences || { echo "  the preferences window was not found" >>"$1/memory"; return; }
  sleep 2
  check_screen "$1" "${4:-idle}" "$3" "$2" | sed 's/^/  still shown: /' >>"$1/memory"
  { memory closed "$3"; threads closed "$3"; } >>"$1/memory"
  sleep 60
  { memory "60 s after" "$3"; threads "60 s after" "$3"; } >>"$1/memory"
}

# The night as a person goes through it, up to the shut-off screen: reach_shutoff HOME
# DISPLAY_NUMBER; prints what went wrong, nothing when the screen is up.
reach_shutoff() {
  logged "$1" "Showing Focus Summary" 20 || { echo "the focus summary did not show"; return; }
  sleep 1
  # Continue is the summary's last button, below the link to the statistics.
  click_button "$1" "$2" white-lowest || { echo "the focus summary's Continue was not found"; return; }
  logged "$1" "Initiate and run Evening Habits." 10 || { echo "Continue did not bring the evening list"; return; }
  # The list's start button shows once its 20-second reflection is over.
  sleep 22
  click_button "$1" "$2" || { echo "the evening list's start button was not found"; return; }
  logged "$1" "Showing Shut Off screen." 30 || { echo "the evening habit did not end at the shut-off screen"; return; }
  sleep 2
}

# CPU ticks (user + system) of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Nanoseconds each thread of a process has run, from the scheduler's own accounts (finer than the
# clock ticks): "tid nanoseconds" lines.
run_ns() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s\n' "${t##*/}" "$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0)"
  done
}

# Context switches of each thread of a process: "tid name count" lines.
switches() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" \
      "$(awk '/ctxt_switches/ {n += $2} END {print n}' "$t/status")"
  done
}

# Per-minute switches of each thread between two switches() readings, and their sum.
switch_rates() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
before, after, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
def read(path):
    return {l.split()[0]: (l.split()[1], int(l.split()[2])) for l in open(path) if l.strip()}
b, a = read(before), read(after)
total = 0.0
rows = []
for tid, (name, count) in a.items():
    rate = (count - b.get(tid, (name, 0))[1]) * 60 / seconds
    total += rate
    rows.append(f"  thread {tid:>7} {name:<16} {rate:8.1f} switches a minute")
print("\n".join(rows))
print(f"  all threads              {total:8.1f} switches a minute")
PY
}

# The processes below PID (the web helper and Chromium's processes below it), one a line.
helpers() {
  ps -e -o pid=,ppid= | python3 -c "
import sys
kids = {}
for line in sys.stdin:
    p, pp = line.split()
    kids.setdefault(pp, []).append(p)
todo, seen = ['$1'], []
while todo:
    for k in kids.get(todo.pop(), []):
        seen.append(k)
        todo.append(k)
print('\n'.join(seen))" | sed '/^$/d'
}
helper_ticks() {
  local t=0 p
  for p in $(helpers "$1"); do t=$((t + $(ticks "$p" 2>/dev/null || echo 0))); done
  echo "$t"
}
helper_rss() {
  local kb=0 p
  for p in $(helpers "$1"); do kb=$((kb + $(awk '/VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0))); done
  echo "$kb"
}

# Resident, proportional and private memory of the program, of its web helper (quorvel-web) and,
# together, of Chromium's processes below the helper, one line each, and whether the program
# itself maps Qt WebEngine: memory LABEL PID.
memory() {
  [ -z "$smaps" ] || cp "/proc/$2/smaps" "$smaps/${current_screen:-screen}-${1// /_}.smaps" 2>/dev/null || true
  python3 - "$1" "$2" $(helpers "$2") <<'PY2'
import sys
label, pid, below = sys.argv[1], sys.argv[2], sys.argv[3:]
def read(p):
    kb = {"Rss": 0, "Pss": 0, "Private": 0}
    try:
        for line in open(f"/proc/{p}/smaps_rollup"):
            parts = line.split()
            key = parts[0].rstrip(":")
            if key in ("Rss", "Pss"):
                kb[key] += int(parts[1])
            elif key in ("Private_Clean", "Private_Dirty"):
                kb["Private"] += int(parts[1])
    except OSError:
        pass
    return kb
def name(p):
    try:
        return open(f"/proc/{p}/comm").read().strip()
    except OSError:
        return ""
def kind(p):
    # Chromium rewrites its processes' command lines into one text, the arguments apart by
    # spaces rather than NULs. A utility process is named by the service it runs.
    try:
        args = open(f"/proc/{p}/cmdline").read().replace("\0", " ").split()
    except OSError:
        return "gone"
    flags = dict(a[2:].split("=", 1) for a in args if a.startswith("--") and "=" in a)
    role = flags.get("type", "browser")
    if role == "utility":
        service = flags.get("utility-sub-type", "")
        role += f" ({service.split('.')[0]})" if service else ""
    return role
def line(who, kbs):
    total = {k: sum(kb[k] for kb in kbs) for k in ("Rss", "Pss", "Private")}
    return (f"  {label:<10} {who:<34} resident {total['Rss'] / 1024:6.1f} MB  proportional "
            f"{total['Pss'] / 1024:6.1f} MB  private {total['Private'] / 1024:6.1f} MB")
try:
    mapped = "libQt6WebEngineCore" in open(f"/proc/{pid}/maps").read()
except OSError:
    mapped = False
web = [p for p in below if name(p) == "quorvel-web"]
chromium = [p for p in below if p not in web]
kinds = {}
for p in chromium:
    kinds[kind(p)] = kinds.get(kind(p), 0) + 1
print(line("quorvel" + (" (maps Qt WebEngine)" if mapped else ""), [read(pid)]))
try:
    status = dict(l.split(":", 1) for l in open(f"/proc/{pid}/status") if l.startswith("Rss"))
    print(f"  {label:<10} {'quorvel, resident by kind':<34} " +
          "  ".join(f"{k[3:].lower()} {int(v.split()[0]) / 1024:5.1f} MB" for k, v in status.items()))
except OSError:
    pass
print(line(f"web helper: {len(web)} process{'es' if len(web) != 1 else ''}", [read(p) for p in web]))
print(line(f"Chromium: {len(chromium)} ({', '.join(f'{n} {k}' for k, n in sorted(kinds.items())) or 'none'})",
           [read(p) for p in chromium]))
PY2
}

# A page on 127.0.0.1 with a looping video of a clip made here: serve_video HOME prints its address.
serve_video() {
  local site="$1/site"
  mkdir -p "$site"
  ffmpeg -loglevel error -f lavfi -i testsrc=size=320x180:rate=25 -t 10 -c:v libvpx -b:v 300k "$site/clip.webm" ||
    { echo "ffmpeg could not make the clip"; return 1; }
  printf '%s\n' '<!doctype html><body style="margin:0;background:#000">' \
    '<video src="clip.webm" autoplay loop playsinline style="display:block;width:100%;height:100vh"></video>' >"$site/video.html"
  (cd "$site" && exec python3 -u -m http.server --bind 127.0.0.1 0 >"$1/http.txt" 2>&1) &
  echo $! >>"$1/pids"
  local port=""
  for _ in $(seq 50); do
    port=$(grep -oE 'port [0-9]+' "$1/http.txt" 2>/dev/null | head -n 1 | cut -d' ' -f2)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the page server did not start"; return 1; }
  echo "http://127.0.0.1:$port/video.html"
}

# measure SCREEN: writes "$work/SCREEN/result".
measure() {
  local screen="$1"
  current_screen="$screen"
  local home="$work/$screen"
  mkdir -p "$home/home/.config/quorvel" "$home/run" "$home/fb"
  chmod 700 "$home/run"
  local video=""
  if [ "$screen" = "video" ]; then
    video=$(serve_video "$home") || { echo "video: $video" >"$home/result"; return; }
  fi
  # The video habit ends 20 s after the measured span (which begins 5 s after its start).
  prepare_defaults "$home/home/.config/quorvel/app.quorvel.Quorvel.plist" "$screen" "$video" "$((seconds + 25))"
  local resources="$root/resources"
  if [ -n "$mascot" ]; then
    # Whichever mascot the program picks, it shows this one.
    resources="$home/resources"
    cp -r "$root/resources" "$resources"
    for f in "$resources"/mascot_*.gif; do cp "$root/resources/mascot_$mascot.gif" "$f"; done
  fi
  # A display number no other server holds, told by the server itself: a display someone else
  # runs is never used.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -fbdir "$home/fb" 3>"$home/display" >/dev/null 2>&1 &
  local xvfb=$!
  echo "$xvfb" >>"$home/pids"
  for _ in $(seq 100); do
    [ -s "$home/display" ] && break
    sleep 0.1
  done
  local number
  number=$(head -n 1 "$home/display")
  if [ -z "$number" ]; then
    echo "$screen: the X server did not start" >"$home/result"
    kill "$xvfb" 2>/dev/null || true
    return
  fi
  (
    export HOME="$home/home" XDG_CONFIG_HOME="$home/home/.config" XDG_DATA_HOME="$home/home/.local/share"
    export XDG_RUNTIME_DIR="$home/run" DISPLAY=":$number" QUORVEL_RESOURCES="$resources"
    export QUORVEL_VIEW_FRAMES="$home/frames"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    echo $! >>"$home/pids"
    sleep 1
    as=()
    if [ -n "$user" ]; then
      # Its home and runtime folder are the user's, the folders above open to it; runuser would put
      # the user's own HOME back.
      chmod a+x "$work" "$home"
      chown -R "$user" "$home/home" "$home/run"
      as=(runuser -u "$user" -- env HOME="$HOME")
    fi
    exec /usr/bin/time -v -o "$home/time.txt" "${as[@]}" "$dir/quorvel" >"$home/stdout.txt" 2>"$home/stderr.txt"
  ) &
  local timer=$!
  local pid=""
  for _ in $(seq 50); do
    pid=$(for p in $(helpers "$timer"); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" != quorvel ] || echo "$p"; done | head -n 1)
    [ -n "$pid" ] && break
    sleep 0.2
  done
  if [ -z "$pid" ]; then
    echo "$screen: quorvel did not start" >"$home/result"
    return
  fi
  echo "$pid" >>"$home/pids"
  local note=""
  if [ "$screen" = "shutoff" ]; then
    local reached
    reached=$(reach_shutoff "$home" "$number")
    [ -n "$reached" ] && note=" ($reached: not the shut-off screen)"
  else
    sleep 15
  fi
  if [ "$screen" = "countdown" ] || [ "$screen" = "video" ] || [ "$screen" = "routine" ]; then
    # The reflection count-down takes half a minute; then the start button shows.
    sleep 25
    [ "$screen" = "video" ] && memory before "$pid" >"$home/memory"
    if click_button "$home" "$number"; then
      sleep 5
    else
      note=" (the start button was not found: no count-down)"
    fi
  fi
  if [ "$screen" = "routine" ]; then
    : >"$home/memory"
    # The habit's end brings its finished screen; its button ends the routine, as a person does.
    if logged "$home" "current morning Habit Over called" 60; then
      sleep 2
      click_button "$home" "$number" && logged "$home" "morning habit Finished" 10 ||
        note=" (the routine's last button was not found: its finished screen stays up)"
    else
      note=" (the habit did not end)"
    fi
    sleep 60
  fi
  local wrong
  wrong=$(check_screen "$home" "$screen" "$pid" "$number")
  if [ -n "$wrong" ]; then
    echo "$screen: not the screen named before the measured span ($wrong)$note" >"$home/result"
    echo "  the debug log's last lines:" >>"$home/result"
    tail -n 12 "$home/home/.local/share/app.quorvel.Quorvel/Debug_Logs.txt" 2>/dev/null | sed 's/^/    /' >>"$home/result"
    touch "$home/failed"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$timer" 2>/dev/null || true
    xargs -r kill <"$home/pids" 2>/dev/null || true
    rm -f "$home/pids"
    return
  fi
  if [ "$screen" = "preferences" ] || [ "$screen" = "routine" ]; then
    : >>"$home/memory"
    preferences_round "$home" "$number" "$pid" "$screen"
    local after="idle"
    [ "$screen" = "routine" ] && after="60 s after the morning routine's end (idle)"
    { echo "$screen: memory and threads $after, with the editor up, at the close and 60 s after it:"
      cat "$home/memory"; } >"$home/result"
    [ -n "$note" ] && echo "$screen:$note" >>"$home/result"
    kill -KILL "$pid"
    wait "$timer" 2>/dev/null || true
    xargs -r kill <"$home/pids" 2>/dev/null || true
    rm -f "$home/pids"
    return
  fi
  local q0 x0 q1 x1
  q0=$(ticks "$pid")
  x0=$(ticks "$xvfb")
  local w0
  w0=$(helper_ticks "$pid")
  switches "$pid" >"$home/switches.before"
  run_ns "$pid" >"$home/run.before"
  sleep "$seconds"
  run_ns "$pid" >"$home/run.after"
  q1=$(ticks "$pid")
  x1=$(ticks "$xvfb")
  local w1
  w1=$(helper_ticks "$pid")
  switches "$pid" >"$home/switches.after"
  wrong=$(check_screen "$home" "$screen" "$pid" "$number")
  if [ -n "$wrong" ]; then
    note="$note (not the screen named at the measured span's end: $wrong)"
    touch "$home/failed"
  fi
  if [ "$screen" = "video" ]; then
    memory during "$pid" >>"$home/memory"
    # The habit's end brings its finished screen; its button ends the routine, as a person does.
    if logged "$home" "current morning Habit Over called" $((seconds + 60)); then
      sleep 2
      if ! click_button "$home" "$number" || ! logged "$home" "morning habit Finished" 10; then
        echo "  (the routine's last button was not found: its finished screen stays up)" >>"$home/memory"
      fi
      sleep 60
      memory "60 s after" "$pid" >>"$home/memory"
    else
      echo "  the video habit did not end" >>"$home/memory"
    fi
  fi
  python3 -c "import sys; s, hz, q, x = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]); \
print(f'{s:<10} quorvel {100 * q / hz / $seconds:6.3f} %   X server {100 * x / hz / $seconds:6.3f} % of one core over $seconds s')" \
    "$screen" "$hz" "$((q1 - q0))" "$((x1 - x0))" >"$home/result"
  # The threads there at both readings (a thread that ended in between is not counted).
  python3 - "$home/run.before" "$home/run.after" "$seconds" >>"$home/result" <<'PY'
import sys
before, after, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
def read(path):
    return {l.split()[0]: int(l.split()[1]) for l in open(path) if l.strip()}
b, a = read(before), read(after)
ns = sum(a[t] - b[t] for t in a if t in b)
print(f"  by the scheduler's accounts: quorvel {100 * ns / 1e9 / seconds:.4f} % of one core, "
      f"{ns / 1e6 / (seconds / 5):.3f} ms of CPU per 5 s")
PY
  [ -n "$note" ] && echo "$screen:$note" >>"$home/result"
  switch_rates "$home/switches.before" "$home/switches.after" "$seconds" >>"$home/result"
  if [ "$screen" = "idle" ] || [ "$screen" = "video" ]; then
    grep -E "VmRSS|VmHWM" "/proc/$pid/status" >>"$home/result"
    python3 -c "import sys; n, kb, t, hz = sys.argv[1:]; \
print(f'processes of the web pages (the web helper and Chromium): {n}, resident {int(kb) // 1024} MB together, {100 * int(t) / float(hz) / $seconds:.3f} % of one core')" \
      $(helpers "$pid" | wc -l) "$(helper_rss "$pid")" "$((w1 - w0))" "$hz" >>"$home/result"
  fi
  if [ "$screen" = "video" ]; then
    echo "memory before, during and 60 s after the video habit:" >>"$home/result"
    cat "$home/memory" >>"$home/result"
  fi
  # The program refuses a termination it did not ask for; the measurement ends it.
  kill -KILL "$pid"
  wait "$timer" 2>/dev/null || true
  if [ "$screen" = "idle" ]; then
    cat "$home/time.txt" >>"$home/result"
  fi
  grep -i "tray" "$home/stderr.txt" >>"$home/result" ||
    echo "$screen: tray icon shown (no complaint on the standard error)" >>"$home/result"
  xargs -r kill <"$home/pids" 2>/dev/null || true
  rm -f "$home/pids"
}

# The count-down (or idle, its floor) on a headless sway, the program on Wayland: measure_sway
# SCREEN writes "$work/SCREEN/result". The morning list's start button is reached with keys
# typed on sway's virtual keyboard (wtype), as a person without a mouse does.
measure_sway() {
  local screen="$1"
  local home="$work/$screen"
  mkdir -p "$home/home/.config/quorvel" "$home/run" "$home/sway"
  chmod 700 "$home/run"
  prepare_defaults "$home/home/.config/quorvel/app.quorvel.Quorvel.plist" "$screen"
  local resources="$root/resources"
  if [ -n "$mascot" ]; then
    resources="$home/resources"
    cp -r "$root/resources" "$resources"
    for f in "$resources"/mascot_*.gif; do cp "$root/resources/mascot_$mascot.gif" "$f"; done
  fi
  # sway refuses to run as root: then it runs as a system user of its own (as the tests do).
  local sway_user="" as=()
  if [ "$(id -u)" -eq 0 ]; then
    sway_user=quorvel-sway
    id -u "$sway_user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin "$sway_user"
    chmod a+x "$work" "$home"
    chown "$sway_user" "$home/sway"
    as=(runuser -u "$sway_user" --)
  fi
  chmod 700 "$home/sway"
  printf '%s\n' '#!/bin/sh' "env > $home/sway/session.tmp && mv $home/sway/session.tmp $home/sway/session.env" \
    >"$home/session.sh"
  chmod a+rx "$home/session.sh"
  printf '%s\n' "xwayland disable" "output HEADLESS-1 resolution 1920x1080 position 0 0" \
    "exec $home/session.sh" >"$home/sway.config"
  chmod a+r "$home/sway.config"
  "${as[@]}" env XDG_RUNTIME_DIR="$home/sway" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman sway -c "$home/sway.config" >"$home/sway.log" 2>&1 &
  echo $! >>"$home/pids"
  local starter=$! socket=""
  for _ in $(seq 100); do
    [ -s "$home/sway/session.env" ] && break
    sleep 0.1
  done
  socket=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$home/sway/session.env" 2>/dev/null)
  local compositor
  compositor=$(for p in $starter $(helpers "$starter"); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" != sway ] || echo "$p"; done | head -n 1)
  if [ -z "$socket" ] || [ -z "$compositor" ]; then
    echo "$screen (sway): sway did not start: $(tail -n 3 "$home/sway.log")" >"$home/result"
    touch "$home/failed"
    return
  fi
  socket="$home/sway/$socket"
  # The person's keyboard on the seat, held for the whole run: Qt keeps its activation by it.
  WAYLAND_DISPLAY="$socket" wtype -s 86400000 &
  echo $! >>"$home/pids"
  (
    export HOME="$home/home" XDG_CONFIG_HOME="$home/home/.config" XDG_DATA_HOME="$home/home/.local/share"
    export XDG_RUNTIME_DIR="$home/run" WAYLAND_DISPLAY="$socket" QUORVEL_RESOURCES="$resources"
    # The program's own choice of platform on a Wayland session.
    unset DISPLAY QT_QPA_PLATFORM
    exec "$dir/quorvel" >"$home/stdout.txt" 2>"$home/stderr.txt"
  ) &
  local pid=$!
  echo "$pid" >>"$home/pids"
  local note=""
  sleep 15
  if [ "$screen" = "countdown" ]; then
    # The reflection count-down takes half a minute; then the start button shows and Tab
    # reaches it, space presses it.
    sleep 25
    local started=0
    for _ in 1 2 3; do
      WAYLAND_DISPLAY="$socket" wtype -k Tab
      sleep 0.5
      WAYLAND_DISPLAY="$socket" wtype -k space
      logged "$home" "current startFirstMorningHabit called" 3 && { started=1; break; }
    done
    [ "$started" -eq 1 ] && sleep 5 || note=" (Tab and space did not start the habit: no count-down)"
  fi
  local platform=X11
  grep -q libQt6WaylandClient "/proc/$pid/maps" 2>/dev/null && platform=Wayland
  local wrong
  wrong=$(check_screen "$home" "$screen" "$pid" "")
  if [ -n "$wrong" ] || [ "$platform" != Wayland ]; then
    echo "$screen (sway): not the screen named before the measured span (${wrong:-on $platform})$note" >"$home/result"
    tail -n 12 "$home/home/.local/share/app.quorvel.Quorvel/Debug_Logs.txt" 2>/dev/null | sed 's/^/    /' >>"$home/result"
    touch "$home/failed"
    return
  fi
  local q0 s0 q1 s1 load
  q0=$(ticks "$pid")
  s0=$(ticks "$compositor")
  switches "$pid" >"$home/switches.before"
  run_ns "$pid" >"$home/run.before"
  sleep "$seconds"
  run_ns "$pid" >"$home/run.after"
  q1=$(ticks "$pid")
  s1=$(ticks "$compositor")
  switches "$pid" >"$home/switches.after"
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  wrong=$(check_screen "$home" "$screen" "$pid" "")
  [ -z "$wrong" ] || { note="$note (not the screen named at the measured span's end: $wrong)"; touch "$home/failed"; }
  python3 - "$screen" "$hz" "$((q1 - q0))" "$((s1 - s0))" "$seconds" "$home/run.before" "$home/run.after" "$load" \
    >"$home/result" <<'PY'
import sys
screen, hz, q, s, seconds, before, after, load = sys.argv[1:]
hz, q, s, seconds = float(hz), float(q), float(s), float(seconds)
def read(path):
    return {l.split()[0]: int(l.split()[1]) for l in open(path) if l.strip()}
b, a = read(before), read(after)
ns = sum(a[t] - b[t] for t in a if t in b)
print(f"{screen + ' (sway)':<18} quorvel {100 * q / hz / seconds:6.3f} %   sway {100 * s / hz / seconds:6.3f} % of one core over {seconds:.0f} s (Wayland; load {load})")
print(f"  by the scheduler's accounts: quorvel {100 * ns / 1e9 / seconds:.4f} % of one core, "
      f"{ns / 1e6 / (seconds / 5):.3f} ms of CPU per 5 s")
PY
  [ -n "$note" ] && echo "$screen (sway):$note" >>"$home/result"
  switch_rates "$home/switches.before" "$home/switches.after" "$seconds" >>"$home/result"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  xargs -r kill <"$home/pids" 2>/dev/null || true
  rm -f "$home/pids"
}

for s in "${screens[@]}"; do
  if [ -n "$sway" ]; then measure_sway "$s" & else measure "$s" & fi
  pids+=($!)
done
wait "${pids[@]}" 2>/dev/null || true
failed=0
for s in "${screens[@]}"; do
  cat "$work/$s/result" 2>/dev/null || { echo "$s: no result"; failed=1; }
  [ -e "$work/$s/failed" ] && failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "measure_idle: a screen named was not what showed; its figures measure something else" >&2
  exit 1
fi
