#!/bin/sh
# What the folder walk costs on trees of every shape, for one build or two side by side:
#   bench/walk.sh SUMBRIX [OTHER_SUMBRIX] [RUNS]
# Makes (once) under $DIR (default /dev/shm/sumbrix-walk, a tmpfs) a chain of 5,000 folders with
# a file at the bottom, a chain of 20,000, a comb of 300 levels (each with two folders holding a
# file beside the next level) and 20,000 files of 4 KiB in 200 folders, then times
# `SUMBRIX -crc -r` over each with hyperfine (beside OTHER_SUMBRIX when given, in one call, which
# prints both medians, their user and system seconds and the ratio; a build whose time grows with
# the square of the depth is given the 5,000-level chain only). Peak memory: /usr/bin/time -f %M.
set -eu
a=$(realpath "$1"); b=${2:+$(realpath "$2")}; runs=${3:-5}
dir=${DIR:-/dev/shm/sumbrix-walk}
mkdir -p "$dir"
python3 - "$dir" <<'EOF'
import os, sys
top = sys.argv[1]
def chain(name, depth):
    if os.path.exists(os.path.join(top, name, 'done')): return
    os.makedirs(os.path.join(top, name), exist_ok=True)
    fd = os.open(os.path.join(top, name), os.O_RDONLY)
    for _ in range(depth):
        os.mkdir('d', dir_fd=fd); n = os.open('d', os.O_RDONLY, dir_fd=fd); os.close(fd); fd = n
    os.close(os.open('leaf', os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)); os.close(fd)
    open(os.path.join(top, name, 'done'), 'w').close()
chain('chain5k', 5000)
chain('chain20k', 20000)
if not os.path.exists(os.path.join(top, 'comb')):
    p = os.path.join(top, 'comb')
    for i in range(300):
        for s in ('a', 'z'):
            os.makedirs(os.path.join(p, s)); open(os.path.join(p, s, 'f'), 'w').write(str(i))
        p = os.path.join(p, 'm')
    os.makedirs(p)
if not os.path.exists(os.path.join(top, 'wide')):
    for i in range(20000):
        d = os.path.join(top, 'wide', 'd%d' % (i % 200)); os.makedirs(d, exist_ok=True)
        open(os.path.join(d, 'f%d' % i), 'wb').write(os.urandom(4096))
EOF
for tree in chain5k chain20k comb wide; do
  echo "== $tree"
  if [ -n "$b" ] && [ "$tree" != chain20k ]; then
    hyperfine -N --warmup 1 --runs "$runs" --output=null \
      "$a -crc -r $dir/$tree" "$b -crc -r $dir/$tree"
    /usr/bin/time -f "peak of $b: %M KiB" -o "$dir/peak" "$b" -crc -r "$dir/$tree" >/dev/null 2>&1
    cat "$dir/peak"
  else
    hyperfine -N --warmup 1 --runs "$runs" --output=null "$a -crc -r $dir/$tree"
  fi
  /usr/bin/time -f "peak of $a: %M KiB" -o "$dir/peak" "$a" -crc -r "$dir/$tree" >/dev/null 2>&1
  cat "$dir/peak"
done
