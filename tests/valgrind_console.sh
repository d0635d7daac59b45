#!/usr/bin/env bash
# Runs a console calculate run and a verify run under valgrind's memcheck; any error fails.
set -euo pipefail
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/t/sub"
head -c 200000 /dev/urandom > "$dir/t/big"
printf '123456789' > "$dir/t/sub/a"
: > "$dir/t/empty"
cd "$dir"
vg=(valgrind --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite -q)
"${vg[@]}" "$exe" -sha512 -r -o t > sums.txt 2>/dev/null
"${vg[@]}" "$exe" -md5 t >> sums.txt 2>/dev/null
"${vg[@]}" "$exe" -crc t/sub/a >> sums.txt 2>/dev/null
echo "0000009 *t/sub/a" >> sums.txt
echo "NOT FOUND *t/gone" >> sums.txt
"${vg[@]}" "$exe" -vsums.txt > verify.txt 2>/dev/null
grep -q '^Failed: 0$' verify.txt
grep -q '^Missing: 0$' verify.txt
echo "memcheck clean"
