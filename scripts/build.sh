#!/usr/bin/env bash
# Configures and builds into a build folder (RelWithDebInfo): scripts/build.sh [--sanitize]
# --sanitize builds a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
for a in "$@"; do
  case "$a" in
    --sanitize) dir="$root/build-asan"; args+=(-DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done
if [ "${CI:-}" = "true" ]; then
  args+=(-DQUORVEL_WERROR=ON)
fi
cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" >&2
echo "$dir"
