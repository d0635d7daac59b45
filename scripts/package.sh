#!/usr/bin/env bash
# Builds the Debian packages sumbrix (console) and sumbrix-gui (desktop) with CPack from the
# release build in build/ (configured and built first when needed; an existing build is reused).
# Prints the paths of the packages on its last line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${SUMBRIX_BUILD_DIR:-$top/build}
bash "$top/scripts/deps.sh"

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=ON
fi
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
umask 022  # folders in the packages get mode 755 whatever the caller's umask
(cd "$build" && cpack -G DEB)
shopt -s nullglob
packages=("$build"/sumbrix_*.deb "$build"/sumbrix-gui_*.deb)
[[ ${#packages[@]} -gt 0 ]] || { echo "package.sh: cpack made no package" >&2; exit 1; }
echo "${packages[*]}"
