#!/usr/bin/env bash
# Sets up the machine, builds and starts Quorvel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
dir=$(bash "$root/scripts/build.sh" | tail -n 1)
exec "$dir/quorvel" "$@"
