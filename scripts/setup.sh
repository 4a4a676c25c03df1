#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorvel needs.
# Idempotent: does nothing when everything is present; refreshes the package lists only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libvalijson-dev libre2-dev libicu-dev libcurl4-openssl-dev libssl-dev nettle-dev
  # The settings' validator is held against the field's own test suite (draft 7).
  json-schema-test-suite
  libplist-dev libplist++-dev
  # The microphone's capture streams and the display-sleep inhibitors (D-Bus); the tests' own sound
  # server and bus.
  libpulse-dev libglib2.0-dev pulseaudio dbus
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang-format qt6-base-dev
  # The font configuration, read ahead at the start (Qt's own fontconfig).
  libfontconfig-dev
  # Web views: Qt WebEngine (its helper process is a package of its own) and its web channel.
  qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  # Running with windows: X11 and Wayland plugins, fonts, desktop notifications, sound playback.
  # (fonts-droid-fallback: the small asterisk U+FE61 of the reasons that ask for a text.)
  qt6-qpa-plugins qt6-wayland fonts-dejavu-core fonts-noto-color-emoji fonts-droid-fallback libnotify-bin
  pulseaudio-utils
  # The global hot key's grabs on X11; the tests' own X server, their key presses (XTest) and
  # their look at the stacking order.
  xvfb libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev
  # A real X client without a desktop entry or _NET_WM_PID (xmessage) for the workspace's tests.
  x11-utils
  # The dialogs' stacking test: a real window manager that honours transient windows; the desktop
  # acceptance suite's tray host.
  openbox trayer
  # The active window and iconifying (EWMH); the process behind a window (X-Resource).
  libxcb-ewmh-dev libxcb-res0-dev
  # The placement tests shrink the X server's screen under the program (RandR modes).
  libxcb-randr0-dev
  # The fuzzing build (scripts/fuzz.sh): clang, libFuzzer's runtime, the symbolizer of its reports.
  clang-14 libclang-rt-14-dev llvm-14
  # The block page's test in a real browser.
  chromium
  # The Debian package (scripts/package.sh): its library dependencies are found with these; lintian
  # judges it (scripts/check_package.sh).
  dpkg-dev file lintian
  # The desktop entry's check (desktop-file-validate: scripts/check_package.sh, the entry's tests).
  desktop-file-utils
  # The browser bridge's tests: real headless browsers with the extension loaded.
  chromium firefox-esr
  # The covers under a headless Wayland compositor (sway, a wlroots one) with Xwayland: its
  # screenshots, key presses, and its Xwayland opened to the test's user (xhost).
  sway xwayland grim wtype x11-xserver-utils
  # ... and under headless mutter and KWin: mutter's screen casts come through PipeWire (its session
  # manager links them) into a PNG by GStreamer.
  mutter kwin-wayland pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # ... and under headless weston, whose seat has no keyboard.
  weston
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
