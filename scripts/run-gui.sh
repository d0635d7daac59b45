#!/usr/bin/env bash
# Installs what is missing, builds the desktop program and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" >&2
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=ON >/dev/null
cmake --build "$top/build" --target sumbrix-gui >/dev/null
exec "$top/build/gui/sumbrix-gui" "$@"
