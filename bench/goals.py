#!/usr/bin/env python3
"""The speed goals of many files in vector lanes, as paired runs of two console builds.

Each row runs the new build and the one before in turn (new, before, new, before ...) after a
warm-up, on files in tmpfs (cached, no disk), and prints the median wall time of each, the
median of the pair-by-pair ratios new / before, and the goal. The peer rows pair the new build
with rhash -r --md5 (when installed) and with md5sum two at a time (xargs -P2).

    bench/goals.py NEW_SUMBRIX BEFORE_SUMBRIX [--runs 7] [--dir /dev/shm/sumbrix-goals] [--keep]

The files (2.3 GB) are made once in --dir and removed at the end unless --keep is given.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def make_files(root):
    """8 x 128 MiB, 20,000 x 4 KiB, 200,000 x 1 KiB and one 1 GiB file of random bytes."""
    def tree(name, count, size):
        folder = os.path.join(root, name)
        if os.path.isdir(folder) and len(os.listdir(folder)) == count:
            return folder
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        chunk = os.urandom(1 << 20)
        for i in range(count):
            with open(os.path.join(folder, 'f%06d' % i), 'wb') as f:
                left, salt = size, i.to_bytes(4, 'little')
                while left > 0:
                    n = min(left, len(chunk))
                    f.write(salt + chunk[4:n] if n > 4 else chunk[:n])
                    left -= n
        return folder
    return {
        'big8': tree('big8', 8, 128 << 20),
        'small4k': tree('small4k', 20000, 4096),
        'small1k': tree('small1k', 200000, 1024),
        'one': tree('one', 1, 1 << 30),
    }


def run_once(cmd):
    """Wall seconds and CPU seconds (user + system of the shell and what it waited for) of one
    run of a shell command, its output thrown away."""
    before = os.times()
    start = time.perf_counter()
    p = subprocess.Popen(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.wait()
    wall = time.perf_counter() - start
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return wall, cpu


def paired(new, before, runs):
    """Medians of new and before, the median of the ratios of each pair (wall), and the median
    of the CPU ratios, which a busy machine moves less."""
    run_once(new)
    run_once(before)
    a, b = [], []
    for _ in range(runs):
        a.append(run_once(new))
        b.append(run_once(before))
    ratios = [x[0] / y[0] for x, y in zip(a, b)]
    cpu = [x[1] / y[1] for x, y in zip(a, b) if y[1] > 0]
    return (statistics.median(x[0] for x in a), statistics.median(y[0] for y in b),
            statistics.median(ratios), min(ratios), max(ratios),
            statistics.median(cpu) if cpu else float('nan'))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('new')
    ap.add_argument('before')
    ap.add_argument('--runs', type=int, default=7)
    ap.add_argument('--dir', default='/dev/shm/sumbrix-goals')
    ap.add_argument('--keep', action='store_true')
    ap.add_argument('--only', default='', help='run only the rows whose name holds this text')
    args = ap.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    try:
        f = make_files(args.dir)
        new, old = os.path.abspath(args.new), os.path.abspath(args.before)
        one = os.path.join(f['one'], 'f000000')
        rows = [
            ('8 x 128 MiB -md5', "'%s' -md5 '" + f['big8'] + "/*'", 0.55),
            ('8 x 128 MiB -sha512', "'%s' -sha512 '" + f['big8'] + "/*'", 0.60),
            ('20,000 x 4 KiB -md5 -r', "'%s' -md5 -r '" + f['small4k'] + "/*'", 0.60),
            ('20,000 x 4 KiB -sha512 -r', "'%s' -sha512 -r '" + f['small4k'] + "/*'", 0.60),
            ('200,000 x 1 KiB -crc -r', "'%s' -crc -r '" + f['small1k'] + "/*'", 0.65),
            ('1 GiB -crc', "'%s' -crc '" + one + "'", 1.03),
            ('1 GiB -md5', "'%s' -md5 '" + one + "'", 1.03),
            ('1 GiB -sha512', "'%s' -sha512 '" + one + "'", 1.03),
        ]
        cpu = next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo')
                    if l.startswith('model name')), '?')
        print('%s, %d CPUs, tmpfs, %d pairs after a warm-up; wall seconds' %
              (cpu, os.cpu_count(), args.runs))
        print('| job | new s | before s | new / before (min-max) | CPU new / before | goal |')
        print('|---|---:|---:|---:|---:|---:|')
        for name, cmd, goal in rows:
            if args.only not in name:
                continue
            a, b, r, lo, hi, c = paired(cmd % new, cmd % old, args.runs)
            print('| %s | %.3f | %.3f | %.2f (%.2f-%.2f) | %.2f | <= %.2f |' %
                  (name, a, b, r, lo, hi, c, goal))
            sys.stdout.flush()
        peers = []
        if shutil.which('rhash'):
            peers.append(('20,000 x 4 KiB -md5 -r vs rhash -r --md5',
                          "'%s' -md5 -r '%s/*'" % (new, f['small4k']),
                          "rhash -r --md5 '%s'" % f['small4k'], 0.25))
        peers.append(('8 x 128 MiB -md5 vs md5sum (xargs -P2)', "'%s' -md5 '%s/*'" % (new, f['big8']),
                      "find '%s' -type f -print0 | xargs -0 -n1 -P2 md5sum" % f['big8'], 0.5))
        print('| peer | sumbrix s | peer s | sumbrix / peer (min-max) | CPU sumbrix / peer | goal |')
        print('|---|---:|---:|---:|---:|---:|')
        for name, a_cmd, b_cmd, goal in peers:
            if args.only not in name:
                continue
            a, b, r, lo, hi, c = paired(a_cmd, b_cmd, args.runs)
            print('| %s | %.3f | %.3f | %.2f (%.2f-%.2f) | %.2f | <= %.2f |' %
                  (name, a, b, r, lo, hi, c, goal))
            sys.stdout.flush()
    finally:
        if not args.keep:
            shutil.rmtree(args.dir, ignore_errors=True)


if __name__ == '__main__':
    main()
