#!/usr/bin/env bash
# Measures how long quorvel takes from its start to its first window: the first run's welcome
# window, in a fresh home, on a virtual X display with a tray host and a session bus of its own,
# beside a floor: a bare Qt window of the same size with a tray icon (scripts/floor_window.cpp,
# built here), started the same way in the same crowd:
#   scripts/measure_start.sh [--build DIR]... [--crowd N] [--crowd-build DIR] [LAUNCHES]
# LAUNCHES (10 by default) starts, each in a throw-away home, timed from the exec to the window's
# mapping by scripts/first_window_probe.c, with the CPU time the program used until then (the
# steadier figure on a shared machine); prints each launch, then the medians and ranges. The floor
# and each build take turns launch by launch, so a figure and its floor see the same machine; the
# ratio of each build's medians to the floor's is printed, and the median of the launch-by-launch
# ratios. --build DIR uses that build folder instead of building; given more than once, the
# launches alternate between the builds one by one (LAUNCHES each) and each build's medians are
# printed, with the ratio of each to the first. Each launch is made alone and again in a crowd:
# with N others (--crowd N, 3 by default, a crowd of four; 0 measures alone only) started at the
# same moment, as a login does: instances of quorvel, each in a home of its own (of --crowd-build's, else of the
# first build's), ended once the measured window is up; the figures and ratios are printed for
# each. The load average is printed before and after.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
launches=10
builds=()
crowd=3
crowd_build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) builds+=("$2"); shift 2 ;;
    --crowd) crowd="$2"; shift 2 ;;
    --crowd-build) crowd_build="$2"; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) launches="$1"; shift ;;
  esac
done
dirs=()
if [ ${#builds[@]} -gt 0 ]; then
  for b in "${builds[@]}"; do dirs+=("$(cd "$b" && pwd)"); done
else
  dirs+=("$(bash "$root/scripts/build.sh" --program | tail -n 1)")
fi
crowd_dir="${dirs[0]}"
[ -n "$crowd_build" ] && crowd_dir=$(cd "$crowd_build" && pwd)
for tool in Xvfb trayer dbus-daemon cc c++ pkg-config; do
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
# shellcheck disable=SC2046
c++ -std=c++17 -O2 -fPIC -o "$work/floor" "$root/scripts/floor_window.cpp" $(pkg-config --cflags --libs Qt6Widgets)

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

# Runs PROGRAM in a fresh home under the probe's timing, or in the background for the crowd:
# in_home HOME COMMAND..., always in a subshell of its own, which the command replaces (so ending
# a crowd's process ends the program itself, not a shell above it).
in_home() {
  local home="$1"
  shift
  mkdir -p "$home/config" "$home/data" "$home/run"
  chmod 700 "$home/run"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" exec "$@"
}

# The floor's window is as large as quorvel's first one, and its tray icon quorvel's.
size=$(in_home "$work/size" "$work/probe" "${dirs[0]}/quorvel" | cut -d' ' -f3-4) || size=""
[ -n "$size" ] || { echo "measure_start: quorvel showed no window within 20 s" >&2; exit 1; }
icon="$root/resources/clock22-tray.png"
echo "first window ${size% *}x${size#* }; the floor: a bare Qt window of that size with a tray icon"
# Launch number b: the floor at b = -1, then the builds.
floor=(-1)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
crowds=(0)
[ "$crowd" -gt 0 ] && crowds+=("$crowd")
for i in $(seq "$launches"); do
  for n in "${crowds[@]}"; do
    for b in "${floor[@]}" "${!dirs[@]}"; do
      others=()
      for c in $(seq "$n"); do
        in_home "$work/crowd$i-$n-$b-$c" "$crowd_dir/quorvel" >/dev/null 2>&1 &
        others+=($!)
      done
      if [ "$b" = -1 ]; then
        # shellcheck disable=SC2086
        got=$(in_home "$work/home$i-$n-$b" "$work/probe" "$work/floor" $size "$icon") || got=""
      else
        got=$(in_home "$work/home$i-$n-$b" "$work/probe" "${dirs[$b]}/quorvel") || got=""
      fi
      # Ended as a log-out ends them, so each takes its tray icon and windows along; what is left
      # after two seconds is killed.
      for o in "${others[@]}"; do kill -TERM "$o" 2>/dev/null || true; done
      for _ in $(seq 20); do
        alive=0
        running=$(jobs -rp)
        for o in "${others[@]}"; do grep -qx "$o" <<<"$running" && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
      done
      for o in "${others[@]}"; do kill -KILL "$o" 2>/dev/null || true; done
      for o in "${others[@]}"; do wait "$o" 2>/dev/null || true; done
      label="launch $i"
      if [ "$b" = -1 ]; then
        label="launch $i of the floor"
      elif [ ${#dirs[@]} -gt 1 ]; then
        label="launch $i of ${dirs[$b]}"
      fi
      [ "$n" -gt 0 ] && label="$label, $n others starting"
      if [ -z "$got" ]; then
        echo "$label: no window within 20 s"
        kill -0 "$xvfb" 2>/dev/null || { echo "measure_start: the X server has ended" >&2; break 3; }
        continue
      fi
      read -r wall cpu _ <<<"$got"
      echo "$label: first window after $wall ms, $cpu ms of CPU"
      echo "$n $i $b $wall $cpu" >>"$work/times"
    done
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -s "$work/times" ] || exit 1
python3 - "$work/times" "${dirs[@]}" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
dirs = sys.argv[2:]
names = {-1: "the floor (a bare Qt window with a tray icon)"}
names.update(enumerate(dirs))
times = {}  # (crowd, build, launch) -> (wall, cpu)
for crowd, launch, b, wall, cpu in rows:
    times[(int(crowd), int(b), int(launch))] = (float(wall), float(cpu))
for crowd in sorted({k[0] for k in times}):
    where = f"in a crowd of {crowd + 1} starting together" if crowd else "alone"
    print(f"{where}:")
    medians = {}
    for b in sorted(names):
        mine = [v for (n, k, _), v in times.items() if n == crowd and k == b]
        if not mine:
            continue
        print(f"  {names[b]}:")
        for i, what in enumerate(("first window", "CPU until then")):
            t = [r[i] for r in mine]
            medians[(b, i)] = statistics.median(t)
            print(f"    {what}: median {medians[(b, i)]:.1f} ms, {min(t):.1f} to {max(t):.1f} ms over {len(t)} launches")
    for b in range(len(dirs)):
        if (b, 0) not in medians or (-1, 0) not in medians:
            continue
        # Launch by launch: each start against the floor's start just before it.
        pairs = [(times[(n, b, l)], times[(n, -1, l)]) for (n, k, l) in times
                 if n == crowd and k == b and (n, -1, l) in times]
        by_launch = [statistics.median([q[i] / f[i] for q, f in pairs]) for i in (0, 1)]
        print(f"  ratio {dirs[b]} / the floor, {where}: first window {medians[(b, 0)] / medians[(-1, 0)]:.3f}, "
              f"CPU {medians[(b, 1)] / medians[(-1, 1)]:.3f} (launch by launch: median {by_launch[0]:.3f}, "
              f"CPU {by_launch[1]:.3f})")
    for b in range(1, len(dirs)):
        if (b, 0) in medians and (0, 0) in medians:
            print(f"  ratio {dirs[b]} / {dirs[0]}, {where}: first window {medians[(b, 0)] / medians[(0, 0)]:.3f}, "
                  f"CPU {medians[(b, 1)] / medians[(0, 1)]:.3f}")
PY
