#!/usr/bin/env bash
# Sets up the machine, builds the program alone (no tests, no benchmarks) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
dir=$(bash "$root/scripts/build.sh" --program | tail -n 1)
exec "$dir/quorvel" "$@"
