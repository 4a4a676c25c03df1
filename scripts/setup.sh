#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorvel needs.
# Idempotent: does nothing when everything is present; refreshes the package lists only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libvalijson-dev libicu-dev libcurl4-openssl-dev libssl-dev
  libplist-dev libplist++-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang-format qt6-base-dev
  # Running with windows: X11 and Wayland plugins, fonts, desktop notifications, sound playback.
  qt6-qpa-plugins qt6-wayland fonts-dejavu-core fonts-noto-color-emoji libnotify-bin pulseaudio-utils
  # The program test's own X server, and its look at the stacking order.
  xvfb libxcb1-dev
  # The Debian package (scripts/package.sh): its library dependencies are found with these.
  dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
