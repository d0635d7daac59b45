#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh built: lintian reports no error, the
# packages hold every file they should, the console package needs no Qt, and the programs
# unpacked into a scratch root run; the manual pages, desktop entry and AppStream metadata
# as packaged are valid. Usage: check-package.sh CONSOLE.deb GUI.deb
set -uo pipefail
console=$1 gui=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== lintian"
lint=$(lintian --fail-on error "$console" "$gui" 2>&1)
lint_status=$?
[[ -n $lint ]] && echo "$lint"
grep -q '^E: ' <<<"$lint" && fail "lintian reports errors"
[[ $lint_status -ne 0 ]] && fail "lintian exited with status $lint_status"

echo "== contents"
contents=$(dpkg-deb --contents "$console"; dpkg-deb --contents "$gui")
for path in usr/bin/sumbrix usr/bin/sumbrix-gui \
            usr/share/man/man1/sumbrix.1.gz usr/share/man/man1/sumbrix-gui.1.gz \
            usr/share/applications/sumbrix-gui.desktop usr/share/metainfo/'[^/]*'.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/sumbrix-gui.svg \
            usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/sumbrix-gui.png \
            usr/share/bash-completion/completions/sumbrix \
            usr/share/doc/sumbrix/copyright usr/share/doc/sumbrix-gui/copyright; do
  grep -Eq " \./$path\$" <<<"$contents" || fail "no $path in the packages"
done
depends=$(dpkg-deb --field "$console" Depends)
grep -qi qt <<<"$depends" && fail "the console package depends on Qt: $depends"
gui_depends=$(dpkg-deb --field "$gui" Depends)
grep -q libqt6widgets6 <<<"$gui_depends" || fail "the desktop package does not depend on Qt Widgets"
# The platform plugins are loaded at run time; apt's --no-install-recommends would leave them out.
grep -Eq '(^|, )qt6-qpa-plugins( |,|$)' <<<"$gui_depends" ||
  fail "the desktop package does not depend on qt6-qpa-plugins: $gui_depends"

echo "== unpacked into a scratch root"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$console" "$root"
dpkg -x "$gui" "$root"
usage=$("$root/usr/bin/sumbrix" </dev/null)
usage_status=$?
[[ $usage_status -eq 0 ]] || fail "sumbrix without arguments exited with status $usage_status"
grep -q '^Usage: sumbrix \[options\] <filename or path>$' <<<"$usage" || fail "sumbrix printed no usage: $usage"
printf 'abc' >"$root/abc"
record=$("$root/usr/bin/sumbrix" -md5 "$root/abc" </dev/null | tail -n 1)
[[ $record == "900150983CD24FB0D6963F7D28E17F72 *$root/abc" ]] || fail "sumbrix -md5 gave: $record"
missing_libs=$(ldd "$root/usr/bin/sumbrix-gui" | grep 'not found')
[[ -z $missing_libs ]] || fail "sumbrix-gui lacks libraries: $missing_libs"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page: $warnings"
done
desktop-file-validate "$root"/usr/share/applications/sumbrix-gui.desktop || fail "desktop entry invalid"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "AppStream metadata invalid"

if [[ $failures -eq 0 ]]; then
  echo "package: every check passed"
else
  echo "package: $failures check(s) failed"
fi
[[ $failures -eq 0 ]]
