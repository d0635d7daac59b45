#!/usr/bin/env bash
# Qt 6 for 64-bit Windows (MinGW-w64) for the desktop program's Windows build: prints the Qt
# install prefix on its last line, making it first when needed. This file is the one recipe:
# the Qt version, where it comes from and how it is configured.
#
# The prefix lives in a cache outside the clone (${XDG_CACHE_HOME:-~/.cache}/sumbrix/qt6-mingw),
# reused by every later build. It comes from, in this order:
#   1. a prebuilt tarball qt-6.4.2-mingw-w64-x86_64.tar.xz in ../shared/qt6-mingw/ beside the
#      clone or in /work/shared/qt6-mingw/ (or the file named by SUMBRIX_QT_TARBALL), unpacked
#      into a folder named after its sha256;
#   2. otherwise a build of Debian's own qt6-base source package, the version of the host's
#      qt6-base-dev-tools (whose moc, rcc and uic serve the cross build), fetched through a private
#      apt configuration with a deb-src entry, so the system's sources stay as they are. That
#      build takes about 30 minutes of one core (15 on two) and needs root for apt-get.
#   scripts/qt6-mingw.sh [--pack OUT.tar.xz]   (--pack also writes the prefix as a tarball)
# SUMBRIX_QT_FROM_SOURCE=1 skips the tarballs and builds (or reuses the cached build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
qt_version=6.4.2
cache=${XDG_CACHE_HOME:-$HOME/.cache}/sumbrix/qt6-mingw
tarball_name=qt-$qt_version-mingw-w64-x86_64.tar.xz

# Off: what the program does not use; tabletevent because Debian's tarball drops the header the
# windows plugin would include for it; dynamicgl with opengl, without which 6.4.2's windows plugin
# does not build. The libraries Qt bundles are used, so the DLLs need nothing from the build host.
qt_options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF
  -DFEATURE_dynamicgl=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_testlib=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
)

pack=""
if [[ "${1:-}" == "--pack" ]]; then pack=$(realpath -m "$2"); fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9  # one unpacking or build at a time, also across clones

find_tarball() {
  local candidate
  [[ -n "${SUMBRIX_QT_FROM_SOURCE:-}" ]] && return 1
  for candidate in "${SUMBRIX_QT_TARBALL:-}" "$top/../shared/qt6-mingw/$tarball_name" \
                   "/work/shared/qt6-mingw/$tarball_name"; do
    [[ -n "$candidate" && -r "$candidate" ]] && { realpath "$candidate"; return 0; }
  done
  return 1
}

if tarball=$(find_tarball); then
  key=$(sha256sum "$tarball" | cut -c1-16)
  prefix=$cache/$key/qt6-mingw
  if [[ ! -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; then
    echo "unpacking $tarball into $cache/$key" >&2
    rm -rf "$cache/$key.part"
    mkdir -p "$cache/$key.part"
    tar -C "$cache/$key.part" -xJf "$tarball"
    rm -rf "$cache/${key:?}"
    mv "$cache/$key.part" "$cache/$key"
  fi
else
  # A build from Debian's source package of the host's Qt version.
  sudo=""
  [[ "$(id -u)" -ne 0 ]] && sudo="sudo"
  need=(g++-mingw-w64-x86-64-posix cmake ninja-build qt6-base-dev qt6-base-dev-tools xz-utils dpkg-dev)
  missing=()
  for p in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2
  fi
  deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
  [[ $deb_version == "$qt_version"+* ]] ||
    { echo "the host's Qt tools are $deb_version; the Windows build needs $qt_version" >&2; exit 1; }
  key=src-$(printf '%s\n' "$deb_version" "${qt_options[@]}" | sha256sum | cut -c1-16)
  prefix=$cache/$key/qt6-mingw
  if [[ ! -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; then
    work=$cache/$key.work
    rm -rf "$work" && mkdir -p "$work/apt/etc" "$work/apt/lists/partial"
    echo "building Qt $deb_version for MinGW-w64 in $work (about 30 CPU-minutes)" >&2
    . /etc/os-release
    # The deb-src entry takes the mirror of the system's own entry for its release.
    mirror=$(awk -v suite="$VERSION_CODENAME" '
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite && uri != "") { print uri; exit } }
      /^$/ { uri = "" }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
    [[ -n $mirror ]] || mirror=$(awk -v suite="$VERSION_CODENAME" \
      '$1 == "deb" && $3 == suite { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
    [[ -n $mirror ]] || { echo "no apt source for Debian $VERSION_CODENAME to take the mirror from" >&2; exit 1; }
    cat >"$work/apt/etc/src.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: $VERSION_CODENAME
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apto=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/etc"
          -o "Dir::State::Lists=$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
    (cd "$work" && apt-get "${apto[@]}" update -qq >&2 &&
       apt-get "${apto[@]}" source --download-only "qt6-base=$deb_version" >&2)
    tar -C "$work" -xf "$work"/qt6-base_*.orig.tar.xz
    cat >"$work/mingw.cmake" <<TC
include("$top/cmake/mingw-w64-x86_64.cmake")
set(CMAKE_CROSSCOMPILING_EMULATOR "")
TC
    cmake -G Ninja -S "$work/qtbase-everywhere-src-$qt_version" -B "$work/build" \
      -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_INSTALL_PREFIX="$cache/$key.part/qt6-mingw" "${qt_options[@]}" >&2
    cmake --build "$work/build" --parallel "$(nproc)" >&2
    rm -rf "$cache/$key.part"
    cmake --install "$work/build" >&2
    rm -rf "$cache/${key:?}"
    mv "$cache/$key.part" "$cache/$key"
    rm -rf "$work"
  fi
fi

if [[ -n "$pack" ]]; then
  tar -C "$(dirname "$prefix")" -cJf "$pack" qt6-mingw
  echo "wrote $pack" >&2
fi
echo "$prefix"
