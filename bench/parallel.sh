#!/bin/sh
# Before/after figures of the ordered pipeline and the I/O path, interleaved in one run:
#   bench/parallel.sh BEFORE_SUMBRIX AFTER_SUMBRIX [ROUNDS]
# Makes (once) under $DIR (default /dev/shm/sumbrix-bench, a tmpfs: no disk, so builds that took
# a virtual machine's disk for a spinning one still read in parallel) 20,000 files of 4 KiB,
# 8 files of 128 MiB and one of 1 GiB, warms the page cache and times the commands.
set -eu
before=$(realpath "$1"); after=$(realpath "$2"); rounds=${3:-7}
here=$(dirname "$(realpath "$0")")
dir=${DIR:-/dev/shm/sumbrix-bench}
mkdir -p "$dir/small" "$dir/eight"
cd "$dir"
[ -f big ] || head -c 1G /dev/urandom > big
for i in 1 2 3 4 5 6 7 8; do [ -f eight/m$i ] || head -c 128M /dev/urandom > eight/m$i; done
[ -f small/f19999 ] || python3 -c "
import os
for i in range(20000):
    open('small/f%d' % i, 'wb').write(os.urandom(4096))"
cat big eight/* > /dev/null
B=$before A=$after
"$here/ab_commands.py" "$rounds" \
  "files: before -sha512 -r::$B -sha512 -r small" \
  "files: after::$A -sha512 -r small" \
  "files: after, SUMBRIX_THREADS=1::SUMBRIX_THREADS=1 $A -sha512 -r small" \
  "eight: before -sha512::$B -sha512 eight" \
  "eight: after::$A -sha512 eight" \
  "big: before -sha512::$B -sha512 big" \
  "big: after::$A -sha512 big" \
  "md5: before -md5::$B -md5 big" \
  "md5: after::$A -md5 big" \
  "cat::cat big" \
  "crc: before -crc::$B -crc big" \
  "crc: after::$A -crc big"
