#!/usr/bin/env bash
# shellcheck disable=SC2016,SC1003  # NSIS variables ($INSTDIR) and backslashes are written as they are
# Makes the Windows installer from a folder laid out as the zip (the install tree):
#   make-installer.sh STAGE OUT.exe VERSION [ICON.ico]
# Lists the folder's files for sumbrix.nsi, so the uninstaller removes exactly the files the
# installer put there (and the folders only when they are left empty), joins the folder's
# LICENSE.txt and QT-NOTICE.txt into the licence page's text, then runs makensis.
set -euo pipefail
stage=$(cd "$1" && pwd)
out=$(realpath -m "$2")
version=$3
icon=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
lists=$(dirname "$stage")
win() { printf '%s' "$1" | tr '/' '\\'; }

{
  (cd "$stage" && find . -type d | sort) | while read -r dir; do
    rel=${dir#.}
    rel=${rel#/}
    printf 'SetOutPath "$INSTDIR%s"\n' "${rel:+\\$(win "$rel")}"
    (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r file; do
      printf 'File "%s/%s"\n' "$stage${rel:+/$rel}" "${file#./}"
    done
  done
  echo 'SetOutPath "$INSTDIR"'
} >"$lists/install-files.nsh"
{
  (cd "$stage" && find . -type f | sort) | while read -r file; do
    printf 'Delete "$INSTDIR\\%s"\n' "$(win "${file#./}")"
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(win "${dir#./}")"
  done
} >"$lists/uninstall-files.nsh"

# The licence page: the program's licence, then Qt's notice where the window is shipped.
{
  cat "$stage/LICENSE.txt"
  if [[ -f "$stage/QT-NOTICE.txt" ]]; then
    printf '\r\n\r\n'
    cat "$stage/QT-NOTICE.txt"
  fi
} >"$lists/licence.txt"

args=(-V2 -DVERSION="$version" -DLISTS="$lists" -DOUTFILE="$out" -DLICENCE="$lists/licence.txt")
[[ -n "$icon" && -f "$icon" ]] && args+=(-DICON="$icon")
makensis "${args[@]}" "$here/sumbrix.nsi" >&2
echo "$out"
