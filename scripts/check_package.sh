#!/usr/bin/env bash
# Checks a Debian package of the program (scripts/package.sh makes it): scripts/check_package.sh DEB
# It must hold the program, the browsers' native-messaging host, the web helper, the bundle's
# resources with the browser extension, the desktop entry and its icon; unpacked, the program must
# start from there and say the package's version, and the web helper must load and start. It holds
# what Debian asks (copyright, changelog, manual pages), depends on the Qt plugins that open a
# window, and lintian finds no error in it. Names
# what is wrong on the standard error and exits 1; says what it checked and exits 0 when nothing is.
set -euo pipefail
deb=${1:?usage: check_package.sh DEB}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "check_package: $deb: $*" >&2; failures=$((failures + 1)); }

dpkg-deb -x "$deb" "$work/root"
version=$(dpkg-deb -f "$deb" Version)
root="$work/root"
# What it holds, as paths under /usr.
for path in bin/quorvel bin/quorvel-browser-host libexec/quorvel/quorvel-web \
  share/quorvel/settings-schema.json share/quorvel/browser_extension/manifest.json \
  share/quorvel/browser_extension/qvrl-focus.html \
  share/applications/app.quorvel.Quorvel.desktop share/icons/hicolor/128x128/apps/app.quorvel.Quorvel.png \
  share/doc/quorvel/copyright share/doc/quorvel/changelog.gz share/man/man1/quorvel.1.gz; do
  [ -f "$root/usr/$path" ] || fail "holds no /usr/$path"
done
for program in bin/quorvel bin/quorvel-browser-host libexec/quorvel/quorvel-web; do
  [ ! -f "$root/usr/$program" ] || [ -x "$root/usr/$program" ] || fail "/usr/$program is not executable"
done

if [ -x "$root/usr/bin/quorvel" ]; then
  set +e
  said=$(cd "$work" && timeout 30 "$root/usr/bin/quorvel" --version 2>&1)
  status=$?
  set -e
  if [ "$status" != 0 ]; then
    fail "the unpacked program does not start (--version: exit status $status): $said"
  elif [ "$said" != "quorvel $version" ]; then
    fail "the unpacked program says \"$said\", not \"quorvel $version\""
  fi
fi

# The web helper, started by hand, loads its libraries and says that only the program starts it.
helper="$root/usr/libexec/quorvel/quorvel-web"
if [ -x "$helper" ]; then
  set +e
  said=$(cd "$work" && timeout 30 "$helper" 2>&1)
  status=$?
  set -e
  if [ "$status" != 2 ] || [[ "$said" != *"Quorvel starts it itself"* ]]; then
    fail "the unpacked web helper does not start (exit status $status): $said"
  fi
fi

# An install without recommends must still open a window.
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *qt6-qpa-plugins* ]] || fail "does not depend on qt6-qpa-plugins: $depends"

if command -v desktop-file-validate >/dev/null 2>&1; then
  entry="$root/usr/share/applications/app.quorvel.Quorvel.desktop"
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate finds faults in the desktop entry: $said"
else
  fail "desktop-file-validate is not installed (package desktop-file-utils; scripts/setup.sh installs it)"
fi

if command -v lintian >/dev/null 2>&1; then
  set +e
  lint=$(lintian --fail-on none "$deb" 2>&1)
  set -e
  errors=$(grep '^E: ' <<<"$lint" || true)
  [ -z "$errors" ] || fail "lintian finds errors:"$'\n'"$errors"
else
  fail "lintian is not installed (scripts/setup.sh installs it)"
fi

if [ "$failures" != 0 ]; then
  echo "check_package: $failures fault(s) in $deb" >&2
  exit 1
fi
echo "check_package: $deb holds the program $version, its browser host, web helper, resources, desktop entry, icon, copyright, changelog and manual page; the program and its web helper start; lintian finds no error"
