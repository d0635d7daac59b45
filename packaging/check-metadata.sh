#!/usr/bin/env bash
# Checks the packages' metadata: both manual pages (as configured into the build folder) render
# without a warning, the desktop entry and the AppStream metadata are valid.
# Usage: check-metadata.sh PACKAGING-BUILD-DIR DESKTOP-FILE
set -euo pipefail
gen=$1 desktop=$2
status=0
for page in "$gen"/sumbrix.1 "$gen"/sumbrix-gui.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page: $warnings"
    status=1
  fi
done
desktop-file-validate "$desktop" || status=1
metainfo=("$gen"/*.metainfo.xml)
if [[ -f ${metainfo[0]} ]]; then
  appstreamcli validate --no-net "${metainfo[0]}" || status=1
else
  echo "FAIL: no metainfo file in $gen"
  status=1
fi
[[ $status -eq 0 ]] && echo "metadata: manual pages, desktop entry and AppStream metadata are valid"
exit "$status"
