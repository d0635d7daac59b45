#!/usr/bin/env bash
# Installs what is missing, builds, and runs the console program with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" >&2
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --target sumbrix >/dev/null
exec "$top/build/console/sumbrix" "$@"
