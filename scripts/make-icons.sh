#!/usr/bin/env bash
# Remakes the program icon's raster forms from gui/sumbrix-gui.svg: PNGs at 16-256 px
# (gui/icons/sumbrix-gui-N.png, built into the program and installed into the hicolor theme) and
# the multi-size Windows icon gui/icons/sumbrix.ico (the 256 px image stored as PNG, the others as
# bitmaps). Installs rsvg-convert and icotool when missing. Usage: scripts/make-icons.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
svg=$root/gui/sumbrix-gui.svg
out=$root/gui/icons
sizes=(16 24 32 48 64 128 256)

missing=()
command -v rsvg-convert >/dev/null || missing+=(librsvg2-bin)
command -v icotool >/dev/null || missing+=(icoutils)
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=""
  [[ "$(id -u)" -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" </dev/null
fi

mkdir -p "$out"
small=()
for n in "${sizes[@]}"; do
  rsvg-convert --width "$n" --height "$n" --format png --output "$out/sumbrix-gui-$n.png" "$svg"
  [[ $n -lt 256 ]] && small+=("$out/sumbrix-gui-$n.png")
done
icotool --create --output "$out/sumbrix.ico" "${small[@]}" --raw="$out/sumbrix-gui-256.png"
icotool --list "$out/sumbrix.ico"
