#!/usr/bin/env bash
# scripts/check_package.sh on small planted packages: a whole one passes, and one that lacks a
# piece, or whose program does not start or says another version, is refused with the fault named.
# check_package_test.sh SOURCE_ROOT
set -euo pipefail
src=$1
script="$src/scripts/check_package.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# plant NAME [EDIT]: a package tree with every piece, changed by the shell command EDIT (run in
# the tree), built as $work/NAME.deb.
plant() {
  local tree="$work/$1"
  mkdir -p "$tree/DEBIAN" "$tree/usr/bin" "$tree/usr/libexec/quorvel" \
    "$tree/usr/share/quorvel/browser_extension" "$tree/usr/share/applications" \
    "$tree/usr/share/icons/hicolor/128x128/apps"
  printf 'Package: quorvel\nVersion: 0.1.0\nArchitecture: all\nMaintainer: Q <q@example.com>\nDescription: planted\n' \
    >"$tree/DEBIAN/control"
  printf '#!/bin/sh\necho "quorvel 0.1.0"\n' >"$tree/usr/bin/quorvel"
  printf '#!/bin/sh\nexit 1\n' >"$tree/usr/bin/quorvel-browser-host"
  printf '#!/bin/sh\necho "quorvel-web shows Quorvel'"'"'s web pages; Quorvel starts it itself." >&2\nexit 2\n' \
    >"$tree/usr/libexec/quorvel/quorvel-web"
  chmod +x "$tree/usr/bin/quorvel" "$tree/usr/bin/quorvel-browser-host" "$tree/usr/libexec/quorvel/quorvel-web"
  for f in share/quorvel/settings-schema.json \
    share/quorvel/browser_extension/manifest.json share/quorvel/browser_extension/qvrl-focus.html \
    share/applications/app.quorvel.Quorvel.desktop share/icons/hicolor/128x128/apps/app.quorvel.Quorvel.png; do
    echo x >"$tree/usr/$f"
  done
  (cd "$tree" && eval "${2:-true}")
  dpkg-deb --root-owner-group -b "$tree" "$work/$1.deb" >/dev/null
}

# check NAME STATUS SAID: the check of NAME.deb ends with STATUS and says SAID.
check() {
  set +e
  said=$(bash "$script" "$work/$1.deb" 2>&1)
  status=$?
  set -e
  [ "$status" = "$2" ] || fail "$1: exit status $status, not $2: $said"
  grep -qF -- "$3" <<<"$said" || fail "$1: does not say \"$3\": $said"
}

plant whole
check whole 0 "holds the program 0.1.0"

cases=(
  "no-host|rm usr/bin/quorvel-browser-host|holds no /usr/bin/quorvel-browser-host"
  "no-program|rm usr/bin/quorvel|holds no /usr/bin/quorvel"
  "no-web-helper|rm usr/libexec/quorvel/quorvel-web|holds no /usr/libexec/quorvel/quorvel-web"
  "web-helper-not-executable|chmod -x usr/libexec/quorvel/quorvel-web|/usr/libexec/quorvel/quorvel-web is not executable"
  "no-extension|rm -r usr/share/quorvel/browser_extension|holds no /usr/share/quorvel/browser_extension/manifest.json"
  "no-entry|rm usr/share/applications/app.quorvel.Quorvel.desktop|holds no /usr/share/applications/app.quorvel.Quorvel.desktop"
  "no-icon|rm usr/share/icons/hicolor/128x128/apps/app.quorvel.Quorvel.png|holds no /usr/share/icons/hicolor/128x128/apps/app.quorvel.Quorvel.png"
  "host-not-executable|chmod -x usr/bin/quorvel-browser-host|/usr/bin/quorvel-browser-host is not executable"
  "program-fails|printf '#!/bin/sh\necho cannot load >&2\nexit 127\n' >usr/bin/quorvel|does not start (--version: exit status 127): cannot load"
  "web-helper-fails|printf '#!/bin/sh\necho cannot load libQt6WebEngineCore.so.6 >&2\nexit 127\n' >usr/libexec/quorvel/quorvel-web|the unpacked web helper does not start (exit status 127): cannot load libQt6WebEngineCore.so.6"
  "other-version|printf '#!/bin/sh\necho quorvel 0.0.9\n' >usr/bin/quorvel|says \"quorvel 0.0.9\", not \"quorvel 0.1.0\""
)
for c in "${cases[@]}"; do
  IFS='|' read -r name edit said <<<"$c"
  plant "$name" "$edit"
  check "$name" 1 "$said"
done

if [ "$failures" != 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "check_package.sh: all cases pass"
