#!/usr/bin/env bash
# Makes docs/installer-licence.png, docs/installer-components.png and docs/installer-finish.png:
# runs the Windows installer that scripts/build-windows.sh made, under wine64 and Xvfb, through
# its pages (the licence, the components with the PATH entry's description, the folder, the
# finish page) and captures each window. Wine's prefix is a new one in the build folder with its
# menu builder off, removed afterwards; the run fails if anything reached the home folder.
# Installs what it needs (xvfb, xdotool, x11-utils, imagemagick, openbox).
#   scripts/screenshot-installer.sh [BUILD_WINDOWS_DIR] [DOCS_DIR]
set -euo pipefail

# Inside Xvfb: the prefix (its services started with the display at hand, where the installer's
# window can appear), the installer, the keys and the captures.
if [[ "${1:-}" == "--inside" ]]; then
  SETUP=$2 DOCS=$3
  openbox >/dev/null 2>&1 &                                      # the window's frame and focus
  "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
  # Wine links the prefix's user folders (Desktop, Documents, ...) to the home folder: real
  # folders inside the prefix instead.
  find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l -exec sh -c 'rm "$1" && mkdir "$1"' sh {} \;
  "$WINE" "$SETUP" >/dev/null 2>&1 &
  WIN=
  for _ in $(seq 150); do
    WIN=$(xdotool search --name '^Sumbrix 3\.0\.0 Setup' 2>/dev/null | head -1) && [[ -n "$WIN" ]] && break
    sleep 0.2
  done
  [[ -n "$WIN" ]] || { echo "the installer's window did not appear" >&2; exit 1; }
  frame() { xwininfo -children -id "$WIN" | awk '/^  Parent window id:/ {print $4}'; }
  capture() { xdotool mousemove 0 0; sleep 1.5; import -window "$(frame)" "$DOCS/$1"; }
  capture installer-licence.png
  xdotool windowactivate --sync "$WIN" key Return                # Next: the components
  sleep 1
  # The pointer over the PATH entry (COMPONENT_X, COMPONENT_Y in the window, at 96 dpi) shows
  # its description beside the list.
  xdotool mousemove --window "$WIN" "$COMPONENT_X" "$COMPONENT_Y"
  sleep 1.5
  import -window "$(frame)" "$DOCS/installer-components.png"
  xdotool mousemove 0 0
  xdotool windowactivate --sync "$WIN" key Return                # Next: the folder
  sleep 1
  xdotool windowactivate --sync "$WIN" key Return                # Install
  for _ in $(seq 300); do                                        # the section's last file
    [[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Sumbrix GUI.lnk" ]] && break
    sleep 0.2
  done
  sleep 3                                                        # the finish page follows
  capture installer-finish.png
  exit 0
fi

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build-windows}")
DOCS=$(realpath -m "${2:-$ROOT/docs}")
SETUP="$BUILD/sumbrix-$(cat "$BUILD/version.txt" 2>/dev/null)-win64-setup.exe"
[[ -f "$SETUP" ]] || { echo "no $SETUP: run scripts/build-windows.sh first" >&2; exit 1; }
bash "$ROOT/scripts/deps.sh" xvfb xdotool x11-utils imagemagick openbox

wine_dir=/usr/lib/wine
export WINEPREFIX="$BUILD/screenshot-prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINESERVER="$wine_dir/wineserver" WINE="$wine_dir/wine64"
export XDG_DATA_HOME="$BUILD/screenshot-xdg/data" XDG_CONFIG_HOME="$BUILD/screenshot-xdg/config"
export XDG_CACHE_HOME="$BUILD/screenshot-xdg/cache"  # openbox's log
export COMPONENT_X=${COMPONENT_X:-290} COMPONENT_Y=${COMPONENT_Y:-162}
stamp="$BUILD/.home-stamp-screenshot"
touch "$stamp"
rm -rf "$WINEPREFIX"
trap '"$WINESERVER" -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$BUILD/screenshot-xdg"' EXIT
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$DOCS"
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$SETUP" "$DOCS"
"$WINESERVER" -k 2>/dev/null || true
bash "$ROOT/scripts/check-home.sh" "$stamp"
echo "wrote $DOCS/installer-licence.png, $DOCS/installer-components.png and $DOCS/installer-finish.png"
