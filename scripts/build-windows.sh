#!/usr/bin/env bash
# Builds sumbrix.exe and sumbrix-gui.exe for 64-bit Windows with MinGW-w64 (Qt 6 for MinGW from
# scripts/qt6-mingw.sh), makes the install tree, the installer sumbrix-<version>-win64-setup.exe
# (NSIS) and the zip sumbrix-<version>-win64.zip, and runs every Windows test under wine64 (the
# window's real-platform and installer tests under Xvfb). Installs what is missing. Wine's prefix
# lives in the build folder, and the run fails if Wine put anything into the home folder.
# The last line printed holds the paths of the zip and the installer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${SUMBRIX_WINDOWS_BUILD:-$top/build-windows}
jobs=$(nproc)

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 nsis xvfb xauth qt6-base-dev-tools xz-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" </dev/null
fi

# One wine prefix inside the build folder and one wineserver kept alive for the whole run, so
# that every test process starts warm; it is shut down when the script ends.
wine_dir=/usr/lib/wine
# Wine's menu builder stays off: the installer's shortcuts must not reach the real home folder.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINESERVER="$wine_dir/wineserver"
# Where a desktop integration of Wine's would put menus, desktop entries and MIME types, should it
# run after all: inside the build folder too.
export XDG_DATA_HOME="$build/xdg/data" XDG_CONFIG_HOME="$build/xdg/config"
mkdir -p "$build" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
home_stamp="$build/.home-stamp"
touch "$home_stamp"
"$WINESERVER" -p 2>/dev/null || true  # already running for this prefix
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
# Creates the prefix when needed and starts Wine's own services now, with no terminal or pipe of
# ours: a service started later by a test would inherit CTest's output pipe and hold it open.
"$wine_dir/wine64" wineboot </dev/null >/dev/null 2>&1 || true
# Wine links the prefix's user folders (Desktop, Documents, ...) to the home folder: real folders
# inside the prefix instead, so that nothing a test or the installer writes there reaches it.
find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l -exec sh -c 'rm "$1" && mkdir "$1"' sh {} \;

# Qt for MinGW-w64: unpacked from ../shared, or built once from Debian's source, into a cache.
qt_prefix=$(bash "$top/scripts/qt6-mingw.sh" | tail -n 1)

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" -DSUMBRIX_QT_PREFIX="$qt_prefix" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_dir/wine64" >/dev/null
cmake --build "$build" -j "$jobs"
version=$(cat "$build/version.txt")  # project(VERSION), written by the configure

# The console program needs no DLL beyond those every Windows system has; the window only those
# and the Qt and MinGW runtime DLLs that are shipped beside it.
check_imports() {
  local exe=$1 allowed=$2 dll
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
    [[ " $allowed " == *" $dll "* ]] || { echo "$(basename "$exe") needs $dll, which is not shipped" >&2; exit 1; }
  done
}
system_dlls="kernel32.dll msvcrt.dll bcrypt.dll advapi32.dll user32.dll shell32.dll ntdll.dll"
check_imports "$build/bin/sumbrix.exe" "$system_dlls"
check_imports "$build/bin/sumbrix-gui.exe" "$system_dlls qt6core.dll qt6gui.dll qt6widgets.dll"

# The install tree (the zip's content), and the installer made from it.
rm -rf "$build/stage"
cmake --install "$build" --prefix "$build/stage" --strip >/dev/null
setup=$(bash "$top/packaging/windows/make-installer.sh" "$build/stage" \
             "$build/sumbrix-$version-win64-setup.exe" "$version" "$top/gui/icons/sumbrix.ico" | tail -n 1)

# The zip before the tests: the installer's test reads its entries.
(cd "$build" && cpack -G ZIP >/dev/null)

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Wine reaches the home folder only through its desktop integration (menu entries, icons, MIME
# types, the user folders it links) or a default prefix ~/.wine when WINEPREFIX is lost: nothing
# there may be newer than the start of this run.
bash "$top/scripts/check-home.sh" "$home_stamp"
echo "$build/sumbrix-$version-win64.zip $setup"
