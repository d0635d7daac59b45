#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, stage by stage:
#   1. release build, every CTest test;
#   2. every test again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the worker, window, pipeline, run-rules and console tests under ThreadSanitizer;
#   4. a short run of every fuzz target from its seed corpus;
#   5. the Debian packages built from the release build and checked;
#   6. the code's layout checked against .clang-format (scripts/format.sh --check);
#   7. the Windows build with its tests under wine64 (scripts/build-windows.sh).
# Every stage runs even when an earlier one failed. The last line is the tally of all stages,
# "tests: N passed, N failed"; the exit status is non-zero when anything failed.
# --stage NAME (repeatable) runs only the stages named, in the order above: release, asan, tsan,
# fuzz, package, format, windows; their build folders: build/ (release and package), build-asan/,
# build-tsan/, build-fuzz/, build-windows/.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

all_stages=(release asan tsan fuzz package format windows)
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --stage) [ $# -ge 2 ] || { echo "test.sh: --stage needs a name: ${all_stages[*]}" >&2; exit 2; }
             only+=("$2"); shift 2 ;;
    --stage=*) only+=("${1#--stage=}"); shift ;;
    *) echo "test.sh: unknown argument '$1'; usage: test.sh [--stage NAME]... (${all_stages[*]})" >&2
       exit 2 ;;
  esac
done
for name in "${only[@]}"; do
  [[ " ${all_stages[*]} " == *" $name "* ]] ||
    { echo "test.sh: no stage '$name'; the stages: ${all_stages[*]}" >&2; exit 2; }
done

# True when stage $1 is to run: every stage without --stage, else those named.
wanted() {
  local name
  [ ${#only[@]} -eq 0 ] && return 0
  for name in "${only[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

passed=0
failed=0
failed_stages=()

# Adds the counts of CTest's summary line in the log file $1 to the totals.
count_ctest_log() {
  local line
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    return 0
  fi
  return 1
}

# Runs ctest with the given arguments, echoing its output and adding its counts to the totals.
run_ctest() {
  local log rc
  log=$(mktemp)
  ctest --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  count_ctest_log "$log" || rc=1
  rm -f "$log"
  return "$rc"
}

# Runs one stage; a stage that fails without a failed test in the totals counts as one failure.
stage() {
  local name=$1 before=$failed
  shift
  echo "== stage: $name"
  if ! "$@"; then
    echo "== stage failed: $name"
    failed_stages+=("$name")
    [ "$failed" -gt "$before" ] || failed=$((failed + 1))
  fi
}

release() {
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=ON &&
    cmake --build "$top/build" -j "$jobs" &&
    run_ctest --test-dir "$top/build"
}

asan() {
  cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMBRIX_GUI=ON \
        -DSUMBRIX_SANITIZE=address,undefined &&
    cmake --build "$top/build-asan" -j "$jobs" &&
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 run_ctest --test-dir "$top/build-asan"
}

tsan() {
  cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMBRIX_GUI=ON \
        -DSUMBRIX_SANITIZE=thread &&
    cmake --build "$top/build-tsan" -j "$jobs" --target sumbrix test_worker test_gui test_pipeline test_console test_hashrun &&
    TSAN_OPTIONS="halt_on_error=1 suppressions=$top/tests/tsan-qt.supp" \
      run_ctest --test-dir "$top/build-tsan" -R '^(Worker|Gui|PaintThrottle|Pipeline|Console|HashRun)'
}

# Fuzz targets, a bounded run each from the seed corpus, so that a regression shows.
fuzz() {
  CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSUMBRIX_GUI=OFF -DSUMBRIX_TESTS=OFF -DSUMBRIX_FUZZ=ON -DSUMBRIX_SANITIZE=address,undefined &&
    cmake --build "$top/build-fuzz" -j "$jobs" || return 1
  local fuzz_seconds=${SUMBRIX_FUZZ_SECONDS:-15} target corpus rc=0
  for target in fuzz_checksum_line fuzz_text_lines fuzz_options fuzz_digest_split; do
    corpus=$(mktemp -d)
    "$top/build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
        "$corpus" "$top/fuzz/corpus/$target" >"$corpus.log" 2>&1 || rc=1
    tail -n 1 "$corpus.log"
    rm -rf "$corpus" "$corpus.log"
  done
  [ "$rc" -eq 0 ] && passed=$((passed + 1))
  return "$rc"
}

# Debian packages made from the release build in build/ (nothing is rebuilt), then checked:
# lintian, contents, the unpacked programs, manual pages and desktop metadata.
package() {
  local log debs
  log=$(mktemp)
  if bash "$top/scripts/package.sh" 2>&1 | tee "$log" && read -ra debs <<<"$(tail -n 1 "$log")" &&
     bash "$top/packaging/check-package.sh" "${debs[@]}"; then
    passed=$((passed + 1))
    rm -f "$log"
    return 0
  fi
  rm -f "$log"
  return 1
}

# Every C++ file laid out as .clang-format says; the files that differ are listed.
format() {
  if bash "$top/scripts/format.sh" --check; then
    passed=$((passed + 1))
    return 0
  fi
  echo "these files are laid out otherwise than .clang-format says: scripts/format.sh mends them"
  return 1
}

# The Windows build: cross-built with MinGW-w64, its tests run under wine64, the zip packed (the
# script installs the cross compiler and wine64 when missing).
windows() {
  local log rc
  log=$(mktemp)
  bash "$top/scripts/build-windows.sh" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  if ! count_ctest_log "$log"; then
    echo "the Windows build or its tests did not run to the end"
    rc=1
  fi
  rm -f "$log"
  return "$rc"
}

# The Windows stage installs what it needs itself.
if ! { wanted release || wanted asan || wanted tsan || wanted fuzz || wanted package ||
       wanted format; }; then
  :
elif bash "$top/scripts/deps.sh"; then
  for name in release asan tsan fuzz package format; do
    wanted "$name" && stage "$name" "$name"
  done
else
  echo "== the packages the build needs could not be installed"
  failed=$((failed + 1))
  failed_stages+=(deps)
fi
wanted windows && stage windows windows

[ ${#failed_stages[@]} -eq 0 ] || echo "failed stages: ${failed_stages[*]}"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
