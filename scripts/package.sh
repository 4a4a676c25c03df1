#!/usr/bin/env bash
# Sets up the machine, builds the program for installing under /usr and makes its Debian package
# in build-package/; prints the package's path. Install it with: sudo apt install ./<that path>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
dir="$root/build-package"
args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
# As scripts/build.sh: the compiler cache where one is installed.
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Only the program is built (with the browser host and the web helper it needs beside it); the
# install step then takes it as it is.
cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "${QUORVEL_JOBS:-$(nproc)}" --target quorvel >&2
rm -f "$dir"/quorvel_*.deb
(cd "$dir" && cpack -G DEB -D CPACK_STRIP_FILES=ON >&2)
ls "$dir"/quorvel_*.deb
