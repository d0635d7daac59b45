#!/usr/bin/env bash
# Fails when anything in the home folder's places that Wine writes outside its prefix is newer
# than STAMP: desktop entries, menus, icons and MIME types of its menu builder, the user folders
# a prefix links to (the home folder itself and its Desktop, Documents, ...), and the default
# prefix ~/.wine. Lists what it found.
#   check-home.sh STAMP
set -uo pipefail
stamp=$1
places=("$HOME/.local/share" "$HOME/.config/menus" "$HOME/.wine" "$HOME/Desktop" "$HOME/Documents"
        "$HOME/Downloads" "$HOME/Music" "$HOME/Pictures" "$HOME/Videos" "$HOME/Templates")
found=$(
  find "${places[@]}" -mindepth 1 -newer "$stamp" 2>/dev/null
  find "$HOME" -mindepth 1 -maxdepth 1 ! -name '.*' -newer "$stamp" 2>/dev/null
)
if [[ -n $found ]]; then
  echo "written into the home folder since $(date -r "$stamp" '+%F %T'):" >&2
  echo "$found" >&2
  exit 1
fi
