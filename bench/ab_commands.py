#!/usr/bin/env python3
"""Interleaved timing of whole commands: each round runs every command once, in the order given
and in reverse order in every other round (a command run right after another may pay for it),
so a loaded machine weighs on all of them alike. Prints the median wall and CPU time (user +
system) of each and its ratios to the first command, then the load average.

    bench/ab_commands.py ROUNDS 'LABEL::[VAR=VALUE ...] COMMAND ARGS' ...

The first round only warms the cache. Standard output and standard error go to /dev/null.
"""
import os, shlex, statistics, subprocess, sys, time
rounds = int(sys.argv[1]); specs = sys.argv[2:]
cmds = []
for s in specs:
    label, cmd = s.split('::', 1)
    parts = shlex.split(cmd); env = dict(os.environ)
    while parts and '=' in parts[0] and not parts[0].startswith('/'):
        k, v = parts.pop(0).split('=', 1); env[k] = v
    cmds.append((label, parts, env))
res = {l: ([], []) for l, _, _ in cmds}
null = os.open(os.devnull, os.O_WRONLY)
for r in range(rounds + 1):
    for label, parts, env in (cmds if r % 2 else cmds[::-1]):
        t0 = time.perf_counter(); p = subprocess.Popen(parts, stdout=null, stderr=null, env=env)
        _, st, ru = os.wait4(p.pid, 0); w = time.perf_counter() - t0
        if r: res[label][0].append(w); res[label][1].append(ru.ru_utime + ru.ru_stime)
first = None
for label, _, _ in cmds:
    w = statistics.median(res[label][0]); c = statistics.median(res[label][1])
    if first is None: first = (w, c)
    print(f"{label:40s} wall {w:.4f}s ({w/first[0]:.2f}x)  cpu {c:.4f}s ({c/first[1]:.2f}x)")
print("load", os.getloadavg())
