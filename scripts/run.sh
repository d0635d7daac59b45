#!/usr/bin/env bash
# Installs what the console program needs when it is missing (a compiler, CMake, Ninja and
# OpenSSL's headers: scripts/deps.sh --console), builds it alone into build-console/ (no desktop
# program, no tests), and runs it with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" --console >&2
cmake -S "$top" -B "$top/build-console" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=OFF \
      -DSUMBRIX_TESTS=OFF >/dev/null
cmake --build "$top/build-console" --target sumbrix >/dev/null
exec "$top/build-console/console/sumbrix" "$@"
