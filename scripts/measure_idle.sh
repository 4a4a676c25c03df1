#!/usr/bin/env bash
# Measures the CPU that quorvel and the X server use while the program idles or keeps a screen
# up, on a virtual X display with a tray host:
#   scripts/measure_idle.sh [--screen NAME]... [--build DIR] [SECONDS]
# SECONDS (600 by default) are measured after the screen is up. NAME is one of
#   idle       the morning routine already done: nothing covers the screen, only the scheduler ticks
#   welcome    the first run's welcome (a fresh home)
#   countdown  a habit's count-down (the morning list's start button clicked once it shows)
#   shutoff    the shut-off cover of the night
#   all        the four at once, each on its own display
# (idle when none is named). Each runs in a throw-away home prepared so the program shows that
# screen, and prints the CPU time of quorvel and of its X server as a share of one core; idle
# also prints /usr/bin/time -v's report. --build DIR uses that build folder instead of building.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=600
screens=()
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screens+=("$2"); shift 2 ;;
    --build) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) seconds="$1"; shift ;;
  esac
done
[ ${#screens[@]} -eq 0 ] && screens=(idle)
if [ "${screens[*]}" = "all" ]; then screens=(idle welcome countdown shutoff); fi
for s in "${screens[@]}"; do
  case "$s" in idle|welcome|countdown|shutoff) ;; *) echo "unknown screen: $s" >&2; exit 2 ;; esac
done

bash "$root/scripts/setup.sh"
need=()
for p in xvfb trayer time python3 xdotool; do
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

# Stores the defaults that make the program show `screen` at start-up: plist FILE SCREEN.
prepare_defaults() {
  python3 - "$1" "$2" <<'PY'
import datetime, json, plistlib, sys
path, screen = sys.argv[1], sys.argv[2]
if screen == "welcome":
    sys.exit(0)  # a fresh home: the first run
now_local = datetime.datetime.now()
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
def hhmm(minutes_from_now):
    return (now_local + datetime.timedelta(minutes=minutes_from_now)).strftime("%H:%M")
def habit(name, seconds):
    return {"name": name, "durationSeconds": seconds, "videoUrl": []}
day = {"morningHabits": [habit("Stretch", 1800), habit("Plan the day", 300)],
       "eveningHabits": [habit("Tidy the desk", 300)],
       "breakActivities": [habit("Walk around", 300)],
       "breakAfterMinutes": 600, "startTime": hhmm(-60 * 8), "shutOffTime": hhmm(60 * 8)}
# Used before, and today's routine shown.
defaults = {"kUserdefaultsFirstRun": True, "kUserdefaultsIsAppEnabled": True,
            "UserdefaultsLastHabitShowDate": now}
if screen != "idle":
    # No offers on top of the screen measured.
    defaults.update({"kUserdefaultsPromptToRememberHabit": False, "kUserdefaultsPomodoroModeEnabled": False})
if screen == "countdown":
    # The day starts now and the routine was last shown yesterday: the morning list comes up.
    day["startTime"] = hhmm(-1)
    defaults["UserdefaultsLastHabitShowDate"] = now - datetime.timedelta(days=1)
elif screen == "shutoff":
    # Shut off an hour ago, the next start hours away; the evening's screens are done.
    day["shutOffTime"], day["startTime"] = hhmm(-60), hhmm(60 * 6)
    done = now + datetime.timedelta(hours=6)
    defaults["kUserdefaultsEveningHabitsShowedTillDate"] = done
    defaults["kUserdefaultsFocusSummaryShowedTillDate"] = done
if screen != "idle":
    defaults["kUserdefaultsSelectedJson"] = json.dumps(day)
with open(path, "wb") as f:
    plistlib.dump(defaults, f, fmt=plistlib.FMT_BINARY)
PY
}

# Clicks the centre of the accent-coloured button on the screen of Xvfb's frame buffer file
# (an XWD image): find_button FILE; prints "x y", nothing when no such button shows.
find_button() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
size, width, height, bpp, line = header[0], header[4], header[5], header[11], header[12]
colours = header[19]
start = size + colours * 12
xs, ys = [], []
step = bpp // 8
for y in range(0, height, 2):
    row = data[start + y * line:start + y * line + width * step]
    for x in range(0, width, 2):
        b, g, r = row[x * step], row[x * step + 1], row[x * step + 2]
        if abs(r - 0x3b) < 6 and abs(g - 0x6f) < 6 and abs(b - 0xd8) < 6:  # the style's accent
            xs.append(x)
            ys.append(y)
if len(xs) > 50:
    print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
PY
}

# CPU ticks (user + system) of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure SCREEN: writes "$work/SCREEN/result".
measure() {
  local screen="$1"
  local home="$work/$screen"
  mkdir -p "$home/home/.config/quorvel" "$home/run" "$home/fb"
  chmod 700 "$home/run"
  prepare_defaults "$home/home/.config/quorvel/app.quorvel.Quorvel.plist" "$screen"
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
    export XDG_RUNTIME_DIR="$home/run" DISPLAY=":$number"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    echo $! >>"$home/pids"
    sleep 1
    exec /usr/bin/time -v -o "$home/time.txt" "$dir/quorvel" >"$home/stdout.txt" 2>"$home/stderr.txt"
  ) &
  local timer=$!
  local pid=""
  for _ in $(seq 50); do
    pid=$(pgrep -P "$timer" -x quorvel || true)
    [ -n "$pid" ] && break
    sleep 0.2
  done
  if [ -z "$pid" ]; then
    echo "$screen: quorvel did not start" >"$home/result"
    return
  fi
  echo "$pid" >>"$home/pids"
  sleep 15
  local note=""
  if [ "$screen" = "countdown" ]; then
    # The reflection count-down takes half a minute; then the start button shows.
    sleep 25
    local at
    at=$(find_button "$home/fb/Xvfb_screen0")
    if [ -n "$at" ]; then
      # shellcheck disable=SC2086
      DISPLAY=":$number" xdotool mousemove $at click 1
      sleep 5
    else
      note=" (the start button was not found: no count-down)"
    fi
  fi
  local q0 x0 q1 x1
  q0=$(ticks "$pid")
  x0=$(ticks "$xvfb")
  sleep "$seconds"
  q1=$(ticks "$pid")
  x1=$(ticks "$xvfb")
  python3 -c "import sys; s, hz, q, x = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]); \
print(f'{s:<10} quorvel {100 * q / hz / $seconds:6.3f} %   X server {100 * x / hz / $seconds:6.3f} % of one core over $seconds s')" \
    "$screen" "$hz" "$((q1 - q0))" "$((x1 - x0))" >"$home/result"
  [ -n "$note" ] && echo "$screen:$note" >>"$home/result"
  if [ "$screen" = "idle" ]; then
    grep -E "VmRSS|VmHWM" "/proc/$pid/status" >>"$home/result"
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

for s in "${screens[@]}"; do
  measure "$s" &
  pids+=($!)
done
wait "${pids[@]}" 2>/dev/null || true
for s in "${screens[@]}"; do cat "$work/$s/result" 2>/dev/null || echo "$s: no result"; done
