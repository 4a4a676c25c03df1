#!/usr/bin/env bash
# Measures how long quorvel takes from its start to its first window: the first run's welcome
# window, in a fresh home, on a virtual X display with a tray host and a session bus of its own:
#   scripts/measure_start.sh [--build DIR] [LAUNCHES]
# LAUNCHES (10 by default) starts, each in a throw-away home, timed from the exec to the window's
# mapping by scripts/first_window_probe.c, with the CPU time the program used until then (the
# steadier figure on a shared machine); prints each launch, then the medians and ranges.
# --build DIR uses that build folder instead of building.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
launches=10
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) launches="$1"; shift ;;
  esac
done
if [ -n "$build" ]; then
  dir=$(cd "$build" && pwd)
else
  dir=$(bash "$root/scripts/build.sh" --program | tail -n 1)
fi
for tool in Xvfb trayer dbus-daemon cc; do
  command -v "$tool" >/dev/null || { echo "measure_start: $tool is missing (scripts/measure_idle.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=""
tray=""
bus=""
cleanup() {
  [ -n "$bus" ] && kill "$bus" 2>/dev/null
  [ -n "$tray" ] && kill "$tray" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/probe" "$root/scripts/first_window_probe.c" -lxcb

Xvfb -displayfd 3 -screen 0 1920x1080x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
number=$(head -n 1 "$work/display")
[ -n "$number" ] || { echo "measure_start: the X server did not start" >&2; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="${bus_info%%$'\n'*}"
bus="${bus_info##*$'\n'}"
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
tray=$!
sleep 1

times=()
for i in $(seq "$launches"); do
  home="$work/home$i"
  mkdir -p "$home/config" "$home/data" "$home/run"
  chmod 700 "$home/run"
  got=$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    "$work/probe" "$dir/quorvel") || got=""
  if [ -z "$got" ]; then
    echo "launch $i: no window within 20 s"
    continue
  fi
  echo "launch $i: first window after ${got% *} ms, ${got#* } ms of CPU"
  times+=("$got")
done
[ ${#times[@]} -gt 0 ] || exit 1
printf '%s\n' "${times[@]}" | python3 -c "
import statistics, sys
rows = [[float(v) for v in l.split()] for l in sys.stdin]
for i, what in enumerate(('first window', 'CPU until then')):
    t = [r[i] for r in rows]
    print(f'{what}: median {statistics.median(t):.1f} ms, {min(t):.1f} to {max(t):.1f} ms over {len(t)} launches')"
