#!/usr/bin/env bash
# scripts/check_package.sh on small planted packages: a whole one passes, and one that lacks a
# piece, or whose program does not start or says another version, or whose desktop entry
# desktop-file-validate or whose package lintian finds an error in, is refused with the fault named.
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
    "$tree/usr/share/icons/hicolor/128x128/apps" "$tree/usr/share/doc/quorvel" "$tree/usr/share/man/man1"
  printf '%s\n' 'Package: quorvel' 'Version: 0.1.0' 'Architecture: all' 'Maintainer: Q <q@example.com>' \
    'Depends: qt6-qpa-plugins' 'Section: utils' 'Priority: optional' \
    'Description: planted package of the coach for the checks' \
    ' Planted by the test of the package check, with every piece the check asks.' >"$tree/DEBIAN/control"
  printf 'Files: *\nCopyright: 2026 Q\nLicense: planted\n planted\n' >"$tree/usr/share/doc/quorvel/copyright"
  printf 'quorvel (0.1.0) unstable; urgency=medium\n\n  * Planted.\n\n -- Q <q@example.com>  Sat, 19 Dec 2026 12:00:00 +0000\n' |
    gzip -9n >"$tree/usr/share/doc/quorvel/changelog.gz"
  printf '.TH QUORVEL 1\n.SH NAME\nquorvel \\- planted\n' | gzip -9n >"$tree/usr/share/man/man1/quorvel.1.gz"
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
  printf '[Desktop Entry]\nType=Application\nName=Quorvel\nExec=quorvel\nIcon=app.quorvel.Quorvel\n' \
    >"$tree/usr/share/applications/app.quorvel.Quorvel.desktop"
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
  "entry-invalid|echo x >usr/share/applications/app.quorvel.Quorvel.desktop|desktop-file-validate finds faults in the desktop entry"
  "no-icon|rm usr/share/icons/hicolor/128x128/apps/app.quorvel.Quorvel.png|holds no /usr/share/icons/hicolor/128x128/apps/app.quorvel.Quorvel.png"
  "host-not-executable|chmod -x usr/bin/quorvel-browser-host|/usr/bin/quorvel-browser-host is not executable"
  "program-fails|printf '#!/bin/sh\necho cannot load >&2\nexit 127\n' >usr/bin/quorvel|does not start (--version: exit status 127): cannot load"
  "web-helper-fails|printf '#!/bin/sh\necho cannot load libQt6WebEngineCore.so.6 >&2\nexit 127\n' >usr/libexec/quorvel/quorvel-web|the unpacked web helper does not start (exit status 127): cannot load libQt6WebEngineCore.so.6"
  "other-version|printf '#!/bin/sh\necho quorvel 0.0.9\n' >usr/bin/quorvel|says \"quorvel 0.0.9\", not \"quorvel 0.1.0\""
  "no-copyright|rm usr/share/doc/quorvel/copyright|holds no /usr/share/doc/quorvel/copyright"
  "no-manual|rm usr/share/man/man1/quorvel.1.gz|holds no /usr/share/man/man1/quorvel.1.gz"
  "no-platform-plugins|sed -i 's/^Depends: .*/Depends: libc6/' DEBIAN/control|does not depend on qt6-qpa-plugins"
  "lintian-error|sed -i '/^ Planted/d' DEBIAN/control|extended-description-is-empty"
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
