#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any package named on the
# command line (what one script needs beyond them), when any is missing. With --console first,
# only what building and running the console program needs (scripts/run.sh).
set -euo pipefail
console=(cmake g++ ninja-build libssl-dev)
rest=(pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsimde-dev valgrind
      qt6-base-dev clang libclang-rt-dev
      dpkg-dev file lintian appstream desktop-file-utils man-db bash-completion
      g++-mingw-w64-x86-64-posix wine64 nsis xvfb xauth xz-utils dbus at-spi2-core)
if [ "${1:-}" = --console ]; then
  shift
  packages=("$@" "${console[@]}")
else
  packages=("$@" "${console[@]}" "${rest[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" </dev/null
