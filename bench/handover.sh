#!/bin/sh
# What the pipeline's hand-overs cost: each job timed with the default thread count and with
# SUMBRIX_THREADS=1, for one or two builds, interleaved and order-balanced (bench/ab_commands.py):
#   bench/handover.sh SUMBRIX [OTHER_SUMBRIX] [ROUNDS]
# Makes (once) under $DIR (default /dev/shm/sumbrix-handover, a tmpfs) 20,000 files of 4 KiB,
# 8 files of 128 MiB, 20,000 empty files, a checksum file of 2,000,000 blank lines, one of 200,000
# records of missing files and a list of 200,000 missing names. JOBS picks the groups (default
# "small eight blank missing list empty cat"); each group's ratios are to its first command.
set -eu
a=$(realpath "$1"); b=${2:+$(realpath "$2")}; rounds=${3:-7}
here=$(dirname "$(realpath "$0")")
dir=${DIR:-/dev/shm/sumbrix-handover}
jobs=${JOBS:-small eight blank missing list empty cat}
mkdir -p "$dir/small" "$dir/eight" "$dir/empty"
cd "$dir"
for i in 1 2 3 4 5 6 7 8; do [ -f eight/m$i ] || head -c 128M /dev/urandom > eight/m$i; done
[ -f small/f19999 ] || python3 -c "
import os
for i in range(20000):
    open('small/f%d' % i, 'wb').write(os.urandom(4096))
    open('empty/e%d' % i, 'wb').close()"
[ -f blank.txt ] || python3 -c "open('blank.txt', 'w').write('\n' * 2000000)"
[ -f missing.txt ] || python3 -c "
with open('missing.txt', 'w') as f:
    for i in range(200000): f.write('CBC30402700000 *%s/gone/m%d\n' % ('$dir', i))"
[ -f missing.lst ] || python3 -c "
with open('missing.lst', 'w') as f:
    for i in range(200000): f.write('%s/gone/m%d\n' % ('$dir', i))"
cat eight/* > /dev/null
# A group per job: the default and one thread, for each build given.
group() {  # name, arguments
  name=$1; shift
  set -- "$name: A default::$a $*" "$name: A one thread::SUMBRIX_THREADS=1 $a $*"
  [ -n "$b" ] && set -- "$@" "$name: B default::$b ${args}" "$name: B one thread::SUMBRIX_THREADS=1 $b ${args}"
  "$here/ab_commands.py" "$rounds" "$@"
}
for job in $jobs; do
  if [ "$job" = cat ]; then
    # The console's cost per file beyond reading it: one thread over 20,000 empty files,
    # against cat given every name by find and xargs.
    "$here/ab_commands.py" "$rounds" "cat: find | xargs -0 cat::sh -c 'find empty -type f -print0 | xargs -0 cat'" \
      "cat: A -crc -r, one thread::SUMBRIX_THREADS=1 $a -crc -r empty" \
      ${b:+"cat: B -crc -r, one thread::SUMBRIX_THREADS=1 $b -crc -r empty"}
    continue
  fi
  case $job in
    small) args="-sha512 -r small" ;;
    eight) args="-sha512 eight" ;;
    blank) args="-vblank.txt" ;;
    missing) args="-vmissing.txt" ;;
    list) args="-@missing.lst" ;;
    empty) args="-crc -r empty" ;;
  esac
  group "$job" $args
done
