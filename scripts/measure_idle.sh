#!/usr/bin/env bash
# Measures quorvel idle on a virtual X display with a tray host: scripts/measure_idle.sh [SECONDS]
# (600 by default). The program runs in a throw-away home whose morning routine is already done,
# so nothing covers the screen and only the scheduler ticks. Prints /usr/bin/time -v's report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-600}"
bash "$root/scripts/setup.sh"
need=()
for p in xvfb trayer time python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi
dir=$(bash "$root/scripts/build.sh" | tail -n 1)

work=$(mktemp -d)
trap 'kill "${tray:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/quorvel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Used before, and today's routine shown: the program starts idle.
python3 - "$XDG_CONFIG_HOME/quorvel/app.quorvel.Quorvel.plist" <<'PY'
import datetime, plistlib, sys
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"kUserdefaultsFirstRun": True, "kUserdefaultsIsAppEnabled": True,
                   "UserdefaultsLastHabitShowDate": now}, f, fmt=plistlib.FMT_BINARY)
PY

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY="$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
tray=$!
sleep 1

/usr/bin/time -v -o "$work/time.txt" "$dir/quorvel" >"$work/stdout.txt" 2>"$work/stderr.txt" &
timer=$!
sleep "$seconds"
pid=$(pgrep -P "$timer" -x quorvel || true)
if [ -n "$pid" ]; then
  grep -E "VmRSS|VmHWM" "/proc/$pid/status"
  # The program refuses a termination it did not ask for; the measurement ends it.
  kill -KILL "$pid"
fi
wait "$timer" 2>/dev/null || true
cat "$work/time.txt"
grep -i "tray" "$work/stderr.txt" || echo "tray icon: shown (no complaint on the standard error)"
