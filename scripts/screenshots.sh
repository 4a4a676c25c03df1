#!/usr/bin/env bash
# Draws the program's main screens into docs/screenshots/SIZE/ (or the folder given), at
# 1920x1080, 3840x2160 and 1366x768:
#   scripts/screenshots.sh [OUTDIR] [NAME...]
# The program runs on the simulated machine in virtual time and Qt draws off screen, so no window
# appears and the pictures are the same on every run (fonts apart).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$root/docs/screenshots}"
shift || true
dir="${QUORVEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

if ! command -v fc-list >/dev/null || [ -z "$(fc-list 2>/dev/null)" ]; then
  echo "screenshots: no fonts are installed (fonts-dejavu-core); texts would not show" >&2
  exit 1
fi
if ! fc-list 2>/dev/null | grep -qi emoji; then
  echo "screenshots: no emoji font (fonts-noto-color-emoji): emoji in texts show as boxes" >&2
fi

args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${CI:-}" = "true" ]; then
  args+=(-DQUORVEL_WERROR=ON)
fi
cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
# The tool's library is there exactly when the tool is (Qt 6 found).
if ! grep -q '^quorvel_screenshots:' <(cmake --build "$dir" --target help); then
  echo "screenshots: the tool needs Qt 6 Widgets (qt6-base-dev)" >&2
  exit 1
fi
cmake --build "$dir" --parallel "$(nproc)" --target quorvel-screenshots >&2

for size in 1920x1080 3840x2160 1366x768; do
  mkdir -p "$out/$size"
  QT_QPA_PLATFORM=offscreen "$dir/quorvel-screenshots" --size "$size" "$out/$size" "$@"
done
ls -l "$out"/*/*.png
