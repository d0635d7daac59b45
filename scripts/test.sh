#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the release build, then the
# engine and console tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# threaded tests under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$top/scripts/deps.sh"
export QT_QPA_PLATFORM=offscreen

cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$top/build" -j "$jobs"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMBRIX_GUI=OFF \
      -DSUMBRIX_SANITIZE=address,undefined
cmake --build "$top/build-asan" -j "$jobs"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs"

cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMBRIX_SANITIZE=thread
cmake --build "$top/build-tsan" -j "$jobs" --target test_worker
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$top/build-tsan" --output-on-failure -j "$jobs" -R '^Worker'
