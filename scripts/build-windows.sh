#!/usr/bin/env bash
# Builds sumbrix.exe for 64-bit Windows with MinGW-w64, runs the Windows tests under wine64 and
# packs sumbrix-<version>-win64.zip. Installs the cross compiler and wine64 when missing.
# The last line printed is the path of the zip.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${SUMBRIX_WINDOWS_BUILD:-$top/build-windows}
jobs=$(nproc)

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# One wine prefix inside the build folder and one wineserver kept alive for the whole run, so
# that every test process starts warm; it is shut down when the script ends.
wine_dir=/usr/lib/wine
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINESERVER="$wine_dir/wineserver"
mkdir -p "$build"
"$WINESERVER" -p 2>/dev/null || true  # already running for this prefix
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
# Creates the prefix when needed and starts Wine's own services now, with no terminal or pipe of
# ours: a service started later by a test would inherit CTest's output pipe and hold it open.
"$wine_dir/wine64" wineboot </dev/null >/dev/null 2>&1 || true

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_dir/wine64" >/dev/null
cmake --build "$build" -j "$jobs"

# The program must need no DLL beyond those every Windows system has.
dlls=$(x86_64-w64-mingw32-objdump -p "$build/console/sumbrix.exe" | awk '/DLL Name:/ {print tolower($3)}')
for dll in $dlls; do
  case "$dll" in
    kernel32.dll|msvcrt.dll|bcrypt.dll|advapi32.dll|user32.dll|shell32.dll|ntdll.dll) ;;
    *) echo "sumbrix.exe needs $dll, which Windows does not ship" >&2; exit 1 ;;
  esac
done

ctest --test-dir "$build" --output-on-failure -j "$jobs"

(cd "$build" && cpack -G ZIP >/dev/null)
echo "$build/sumbrix-3.0.0-win64.zip"
