#!/usr/bin/env bash
# Configures and builds into a build folder (RelWithDebInfo): scripts/build.sh [--sanitize] [--program]
# --sanitize builds a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan.
# --program builds only the program (the quorvel target), without the tests and benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=()
for a in "$@"; do
  case "$a" in
    --sanitize) dir="$root/build-asan"; args+=(-DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
    --program) targets=(--target quorvel) ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done
# Rebuilds of the same sources, in any folder, come from the compiler cache where one is installed.
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ "${CI:-}" = "true" ]; then
  args+=(-DQUORVEL_WERROR=ON)
fi
cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "${QUORVEL_JOBS:-$(nproc)}" "${targets[@]}" >&2
echo "$dir"
