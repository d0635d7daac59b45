#!/usr/bin/env bash
# What starting the console program costs: `sumbrix -crc` of a 2-byte file beside `cat`, and
# programs that do nothing, alone and with the libraries sumbrix loads (libcrypto, libstdc++).
#   bench/startup.sh [SUMBRIX] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sumbrix=${1:-$here/../build/console/sumbrix}
rounds=${2:-100}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'ab' >"$tmp/tiny"
echo 'int main(void) { return 0; }' >"$tmp/nothing.c"
cc -O2 "$tmp/nothing.c" -o "$tmp/nothing"
cc -O2 "$tmp/nothing.c" -o "$tmp/nothing-libcrypto" -Wl,--no-as-needed -lcrypto
cc -O2 "$tmp/nothing.c" -o "$tmp/nothing-libstdc++" -Wl,--no-as-needed -lstdc++
"$here/ab_commands.py" "$rounds" \
  "cat::cat $tmp/tiny" \
  "nothing::$tmp/nothing" \
  "nothing with libcrypto::$tmp/nothing-libcrypto" \
  "nothing with libstdc++::$tmp/nothing-libstdc++" \
  "sumbrix -crc::$sumbrix -crc $tmp/tiny"
