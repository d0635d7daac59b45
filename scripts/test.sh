#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the release build, then every
# test under AddressSanitizer and UndefinedBehaviorSanitizer, then the worker and window tests
# under ThreadSanitizer, a short run of every fuzz target, and the Windows build with its tests
# under wine64 (scripts/build-windows.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$top/scripts/deps.sh"
export QT_QPA_PLATFORM=offscreen

# Runs ctest, echoing its output and adding its counts to the totals printed at the end.
passed=0
failed=0
run_ctest() {
  local log
  log=$(mktemp)
  ctest --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  local line
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
}

cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=ON
cmake --build "$top/build" -j "$jobs"
run_ctest --test-dir "$top/build"

cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMBRIX_GUI=ON \
      -DSUMBRIX_SANITIZE=address,undefined
cmake --build "$top/build-asan" -j "$jobs"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 run_ctest --test-dir "$top/build-asan"

cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMBRIX_GUI=ON -DSUMBRIX_SANITIZE=thread
cmake --build "$top/build-tsan" -j "$jobs" --target sumbrix test_worker test_gui test_pipeline test_console
TSAN_OPTIONS="halt_on_error=1 suppressions=$top/tests/tsan-qt.supp" \
  run_ctest --test-dir "$top/build-tsan" -R '^(Worker|Gui|PaintThrottle|Pipeline|Console)'

# Fuzz targets, a bounded run each from the seed corpus, so that a regression shows.
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSUMBRIX_GUI=OFF -DSUMBRIX_TESTS=OFF -DSUMBRIX_FUZZ=ON -DSUMBRIX_SANITIZE=address,undefined
cmake --build "$top/build-fuzz" -j "$jobs"
fuzz_seconds=${SUMBRIX_FUZZ_SECONDS:-15}
for target in fuzz_checksum_line fuzz_text_lines fuzz_options fuzz_digest_split; do
  corpus=$(mktemp -d)
  "$top/build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
      "$corpus" "$top/fuzz/corpus/$target" 2>&1 | tail -n 1
  rm -rf "$corpus"
done

# Debian packages made from the release build in build/ (nothing is rebuilt), then checked:
# lintian, contents, the unpacked programs, manual pages and desktop metadata.
pkg_log=$(mktemp)
if bash "$top/scripts/package.sh" 2>&1 | tee "$pkg_log" && read -ra debs <<<"$(tail -n 1 "$pkg_log")" &&
   bash "$top/packaging/check-package.sh" "${debs[@]}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi
rm -f "$pkg_log"

# The Windows build: sumbrix.exe cross-built with MinGW-w64, its tests run under wine64, and the
# zip packed (the script installs the cross compiler and wine64 when missing).
windows_log=$(mktemp)
windows_ok=1
bash "$top/scripts/build-windows.sh" 2>&1 | tee "$windows_log" || windows_ok=0
line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$windows_log" | tail -n 1 || true)
if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
  failed=$((failed + BASH_REMATCH[1]))
  passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  # a failure after the tests (the zip, the import check) counts as one more
  [ "$windows_ok" -eq 1 ] || [ "${BASH_REMATCH[1]}" -ne 0 ] || failed=$((failed + 1))
else
  failed=$((failed + 1))
  echo "the Windows build or its tests did not run to the end"
fi
rm -f "$windows_log"

echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
