#!/bin/bash
# Figures of the desktop program beside the console program, taken in one run so that the
# ratios hold on a busy machine: a CRC calculate job and a verify job over 20,000 files of
# 4 KiB (sumbrix-gui-bench calc / verify against sumbrix -crc -r DIR and sumbrix -vFILE, taken
# in turn, the order reversed every other round, medians of ROUNDS), a verify job of 200,000
# records that all name missing files (rows per block of 20,000, peak memory), a verify job of
# 1,000,000 such records (peak memory of the window against the console's, when the bar was
# full; then Stop clicked during its "Missing:" list: time to the job's end), and a 2 GiB
# SHA-512 file (answers to clicks and repaints, time from Stop to the end). Runs the window
# under Xvfb.
#
#   bench/gui.sh [build-dir]      (ROUNDS=5 by default; installs xvfb, xauth and time when missing)
#   GUI_BEFORE=path/to/sumbrix-gui-bench bench/gui.sh build   also times another build's window
#                                  (before a change) in the same rounds and on the same jobs
set -euo pipefail

if [[ ${1:-} == --inside ]]; then
  BUILD=$2 WORK=$3
  GUI=$BUILD/bench/sumbrix-gui-bench CONSOLE=$BUILD/console/sumbrix BEFORE=${GUI_BEFORE:-}
  seconds() { local S E; S=$(date +%s%N); "$@" >/dev/null 2>&1; E=$(date +%s%N); echo "$(((E - S) / 1000000))"; }
  median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  # One timing as "LABEL WALL_MS CPU_MS": the console timed from outside, a window by its bench.
  run() {
    local Label=$1 Kind=$2 Input=$3
    case $Label in
      console-*)
        if [[ $Kind == calc ]]; then
          /usr/bin/time -f "%e %U %S" -o "$WORK/cpu" "$CONSOLE" -crc -r "$Input" >/dev/null 2>&1
        else
          /usr/bin/time -f "%e %U %S" -o "$WORK/cpu" "$CONSOLE" -v"$Input" >/dev/null 2>&1
        fi
        awk -v l="$Label" '{printf "%s %d %d\n", l, $1 * 1000, ($2 + $3) * 1000}' "$WORK/cpu" ;;
      *)
        local Bench=$GUI
        [[ $Label == before-* ]] && Bench=$BEFORE
        "$Bench" "$Kind" "$Input" 2>/dev/null |
          sed -n "s/.*, \([0-9.]*\) s from Start to the end (cpu \([0-9.]*\) s).*/$Label \1 \2/p" |
          awk '{printf "%s %d %d\n", $1, $2 * 1000, $3 * 1000}' ;;
    esac
  }
  Jobs=(console-calc gui-calc console-verify gui-verify)
  [[ -n $BEFORE ]] && Jobs+=(before-calc before-verify)
  for ((I = 0; I < ${ROUNDS:-5}; I++)); do
    Order=("${Jobs[@]}")
    ((I % 2)) && Order=($(printf '%s\n' "${Jobs[@]}" | tac))
    for Job in "${Order[@]}"; do
      case $Job in *-calc) run "$Job" calc "$WORK/tree" ;; *) run "$Job" verify "$WORK/sums.txt" ;; esac
    done
  done >"$WORK/times"
  echo "## 20,000 files of 4 KiB: medians of ${ROUNDS:-5} rounds, the order reversed every other round; wall and CPU ms"
  for K in calc verify; do
    C=$(awk -v k="console-$K" '$1 == k {print $2}' "$WORK/times" | median)
    CC=$(awk -v k="console-$K" '$1 == k {print $3}' "$WORK/times" | median)
    for W in gui before; do
      grep -q "^$W-$K " "$WORK/times" || continue
      G=$(awk -v k="$W-$K" '$1 == k {print $2}' "$WORK/times" | median)
      GC=$(awk -v k="$W-$K" '$1 == k {print $3}' "$WORK/times" | median)
      echo "$K: console $C (cpu $CC), $([[ $W == gui ]] && echo window || echo "window before") $G (cpu $GC)," \
        "window / console $(awk -v g="$G" -v c="$C" 'BEGIN {printf "%.2f", g / c}')" \
        "(cpu $(awk -v g="$GC" -v c="$CC" 'BEGIN {printf "%.2f", g / c}'))"
    done
  done
  echo "## 200,000 missing records"
  echo "console: $(seconds "$CONSOLE" -v"$WORK/missing.txt") ms"
  "$GUI" verify "$WORK/missing.txt" 2>/dev/null
  echo "## 1,000,000 missing records"
  /usr/bin/time -f "%M" -o "$WORK/peak" "$CONSOLE" -v"$WORK/missing1m.txt" >/dev/null 2>&1 || true
  C=$(tail -n 1 "$WORK/peak")
  for Bench in "$GUI" $BEFORE; do
    echo "# $Bench"
    "$Bench" verify "$WORK/missing1m.txt" 2>/dev/null | tee "$WORK/gui1m" | grep -v '^rows [0-9]*:'
    G=$(sed -n 's/.*peak RSS \([0-9]*\) KiB.*/\1/p' "$WORK/gui1m")
    echo "peak RSS: console $C KiB, window $G KiB, window / console $(awk -v g="$G" -v c="$C" 'BEGIN {printf "%.2f", g / c}')"
    "$Bench" stopend "$WORK/missing1m.txt" 2>/dev/null | grep -v '^rows [0-9]*:'
  done
  echo "## 2 GiB SHA-512 file"
  "$GUI" respond "$WORK/big.bin" 2>/dev/null
  exit 0
fi

BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/deps.sh" xvfb xauth time
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=ON >/dev/null
cmake --build "$BUILD" --target sumbrix sumbrix-gui-bench -j2 >/dev/null
BUILD=$(cd "$BUILD" && pwd)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for ((F = 0; F < 20; F++)); do
  mkdir -p "$WORK/tree/d$F"
  head -c $((1000 * 4096)) /dev/urandom | (cd "$WORK/tree/d$F" && split -b 4096 -a 3 - f)
done
"$BUILD/console/sumbrix" -crc -r "$WORK/tree" >"$WORK/sums.txt" 2>/dev/null
awk 'BEGIN { for (I = 0; I < 200000; I++)
  printf "CBC30402712345 */nowhere/dir%03d/some-longer-file-name-%06d.bin\r\n", I % 1000, I }' >"$WORK/missing.txt"
awk 'BEGIN { for (I = 0; I < 1000000; I++)
  printf "CBC30402712345 */nowhere/dir%03d/some-longer-file-name-%06d.bin\r\n", I % 1000, I }' >"$WORK/missing1m.txt"
truncate -s 2G "$WORK/big.bin"
find "$WORK/tree" -type f -exec cat {} + >/dev/null
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside "$BUILD" "$WORK"
