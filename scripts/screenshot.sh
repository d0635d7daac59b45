#!/usr/bin/env bash
# Makes docs/screenshot.png: runs sumbrix-gui under Xvfb, verifies a small checksum file with
# good, bad, missing and invalid lines through the real window, and captures the window. Beside
# it, with a window manager: screenshot-800x600.png, the whole 800x600 screen with the window as
# it first opens there (its frame on the screen, every control in view), and
# screenshot-minimum.png, the window at its minimum size. Installs what it needs (xvfb, xdotool, x11-utils, imagemagick, openbox) and builds
# the programs. Usage: scripts/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail

# Inside Xvfb: the demo files, the window, the clicks and the capture. MODE is "window" (the
# window alone), "screen" (the whole screen, under a window manager) or "minimum" (the window
# resized to its minimum, under a window manager).
if [[ "${1:-}" == "--inside" ]]; then
  GUI=$2 CONSOLE=$3 OUT=$4 MODE=${5:-window}
  if [[ $MODE != window ]]; then
    openbox >/dev/null 2>&1 &
    sleep 1
  fi
  DEMO=/tmp/sumbrix-demo
  # Photos a few folders down: at 800x600 their paths are too long for the File column, which
  # keeps the names whole.
  PHOTOS="$DEMO/photos/2026 summer/holiday in the mountains"
  rm -rf "$DEMO" && mkdir -p "$PHOTOS"
  printf 'Quarterly report\n' >"$DEMO/report.txt"
  printf 'name,total\nwidgets,42\n' >"$DEMO/sales.csv"
  head -c 300000 /dev/urandom >"$PHOTOS/beach.jpg"
  head -c 200000 /dev/urandom >"$PHOTOS/forest.jpg"
  head -c 120000 /dev/urandom >"$DEMO/setup.bin"
  printf 'draft\n' >"$DEMO/notes.txt"
  {
    "$CONSOLE" -crc "$DEMO/report.txt"
    "$CONSOLE" -md5 "$DEMO/sales.csv"
    "$CONSOLE" -sha512 -r "$DEMO/photos/*.jpg"
    "$CONSOLE" -md5 "$DEMO/setup.bin"
    "$CONSOLE" -crc "$DEMO/notes.txt"
  } 2>/dev/null >"$DEMO/checksums.txt"
  printf 'CHANGED\n' >>"$DEMO/sales.csv"              # bad
  rm "$DEMO/setup.bin"                                # missing
  printf 'XYZ123 *%s\n' "$DEMO/notes.txt" >>"$DEMO/checksums.txt"   # invalid

  "$GUI" &
  PID=$!
  WIN=
  for _ in $(seq 50); do
    WIN=$(xdotool search --name '^Sumbrix GUI v3.0' 2>/dev/null | head -1) && [[ -n "$WIN" ]] && break
    sleep 0.2
  done
  [[ -n "$WIN" ]] || { echo "the window did not appear" >&2; kill "$PID"; exit 1; }
  sleep 0.5
  xprop -id "$WIN" _NET_WM_NAME
  xdotool mousemove --window "$WIN" 122 39 click 1           # Operation: Verify
  xdotool mousemove --window "$WIN" 450 77 click 1            # input edit
  xdotool type --delay 2 "$DEMO/checksums.txt"
  xdotool key Return                                          # Enter in the input starts the job
  xdotool mousemove 0 0                                       # pointer off the controls: no hover, no tooltip
  sleep 3
  case $MODE in
    window) import -window "$WIN" "$OUT" ;;
    screen)
      xwininfo -id "$WIN" | grep -E '^  (Absolute|Width|Height)'
      import -window root "$OUT" ;;
    minimum)
      xdotool windowsize "$WIN" 400 300                       # the window manager keeps the minimum
      sleep 1
      xwininfo -id "$WIN" | grep -E '^  (Width|Height):'
      import -window "$WIN" "$OUT" ;;
  esac
  kill "$PID"
  wait "$PID" 2>/dev/null || true
  rm -rf "$DEMO"
  exit 0
fi

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
OUT=$(realpath -m "${2:-$ROOT/docs/screenshot.png}")
GUI="$BUILD/gui/sumbrix-gui"
CONSOLE="$BUILD/console/sumbrix"

# Install what is missing, then build both programs.
bash "$ROOT/scripts/deps.sh" xvfb xdotool x11-utils imagemagick openbox
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=ON >/dev/null
cmake --build "$BUILD" --target sumbrix sumbrix-gui >/dev/null

DOCS=$(dirname "$OUT")
mkdir -p "$DOCS"
xvfb-run -a -s "-screen 0 1280x900x24" "$0" --inside "$GUI" "$CONSOLE" "$OUT"
xvfb-run -a -s "-screen 0 800x600x24" "$0" --inside "$GUI" "$CONSOLE" "$DOCS/screenshot-800x600.png" screen
xvfb-run -a -s "-screen 0 1280x900x24" "$0" --inside "$GUI" "$CONSOLE" "$DOCS/screenshot-minimum.png" minimum
echo "wrote $OUT, $DOCS/screenshot-800x600.png and $DOCS/screenshot-minimum.png"
