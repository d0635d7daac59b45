#!/usr/bin/env python3
"""A/B timing of console builds on 20,000 files of 4 KiB, runs interleaved so that a loaded
machine weighs on every build alike. Prints the median wall and CPU time (user + system) of
each build and its CPU ratio to the first.

    bench/ab_console.py ROUNDS BUILD... -- ARGS...
    e.g. bench/ab_console.py 31 /tmp/before/sumbrix build/console/sumbrix -- -o 'files/*'

Runs in a fresh temporary folder holding files/ (so -o writes output.txt there).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    split = sys.argv.index("--")
    rounds, builds, args = int(sys.argv[1]), [os.path.abspath(b) for b in sys.argv[2:split]], sys.argv[split + 1:]
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "files"))
        data = os.urandom(4096)
        for i in range(20000):
            with open(os.path.join(work, "files", "f%05d" % i), "wb") as f:
                f.write(data)
        times = {b: ([], []) for b in builds}
        null = os.open(os.devnull, os.O_WRONLY)
        for r in range(rounds + 1):  # the first round only warms the cache
            for b in builds:
                start = time.perf_counter()
                child = subprocess.Popen([b] + args, cwd=work, stdout=null, stderr=null)
                _, _, usage = os.wait4(child.pid, 0)
                if r:
                    times[b][0].append(time.perf_counter() - start)
                    times[b][1].append(usage.ru_utime + usage.ru_stime)
        base = statistics.median(times[builds[0]][1])
        for b in builds:
            wall, cpu = statistics.median(times[b][0]), statistics.median(times[b][1])
            print(f"{b}: wall {wall:.4f} s, cpu {cpu:.4f} s, cpu ratio {cpu / base:.3f}")


if __name__ == "__main__":
    main()
