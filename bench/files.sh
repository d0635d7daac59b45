#!/bin/sh
# Throughput against the number of files: the same 512 MiB split into 1, 8, 64, 512, 4,096 and
# 32,768 files on tmpfs, hashed with each kind by one or two builds of the console program at
# their default thread count. Prints a Markdown table (median of hyperfine runs, MB/s) and draws
# the curves as SVG.
#
#   bench/files.sh NEW-sumbrix [BEFORE-sumbrix] [chart.svg]     (needs hyperfine)
set -eu

NEW=$1
BEFORE=${2:-}
CHART=${3:-docs/files.svg}
RUNS=${RUNS:-5}
TOTAL=$((512 * 1024 * 1024))
COUNTS=${COUNTS:-"1 8 64 512 4096 32768"}

WORK=$(mktemp -d -p "${TMPFS:-/dev/shm}")
trap 'rm -rf "$WORK"' EXIT
for N in $COUNTS; do
  mkdir "$WORK/n$N"
  head -c "$TOTAL" /dev/urandom | (cd "$WORK/n$N" && split -b $((TOTAL / N)) -a 6 - f)
done

: >"$WORK/results"
for KIND in crc md5 sha512; do
  for N in $COUNTS; do
    for WHO in new before; do
      if [ "$WHO" = new ]; then BIN=$NEW; else BIN=$BEFORE; fi
      [ -n "$BIN" ] || continue
      hyperfine --style none --warmup 1 --runs "$RUNS" --output=null \
        --export-json "$WORK/r.json" "'$BIN' -$KIND -r '$WORK/n$N/*'" >/dev/null
      printf '%s %s %s %s\n' "$KIND" "$N" "$WHO" \
        "$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['median'])" "$WORK/r.json")" \
        >>"$WORK/results"
    done
  done
done

python3 - "$WORK/results" "$CHART" "$TOTAL" "$(date -u '+%Y-%m-%d %H:%M UTC')" "$RUNS" <<'PY'
import subprocess, sys
results, chart, total, when, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
cpu = next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo') if l.startswith('model name')), '?')
rate = {}
for line in open(results):
    kind, n, who, med = line.split()
    rate[(kind, int(n), who)] = total / float(med) / 1e6
counts = sorted({k[1] for k in rate})
whos = [w for w in ('before', 'new') if any(k[2] == w for k in rate)]
print(f'Measured {when} on {cpu}, {subprocess.getoutput("nproc")} CPUs, tmpfs, '
      f'hyperfine median of {runs} runs; MB/s = 512 MiB / median.\n')
print('| kind | files | ' + ' | '.join(f'{w} MB/s' for w in whos) + (' | new / before time |' if len(whos) == 2 else ' |'))
print('|---|---:|' + '---:|' * len(whos) + ('---:|' if len(whos) == 2 else ''))
for kind in ('crc', 'md5', 'sha512'):
    for n in counts:
        cells = [f'{rate[(kind, n, w)]:.0f}' for w in whos]
        extra = f' | {rate[(kind, n, "before")] / rate[(kind, n, "new")]:.2f}' if len(whos) == 2 else ''
        print(f'| {kind} | {n} | ' + ' | '.join(cells) + extra + ' |')
# One panel per kind: MB/s against the number of files on a logarithmic axis.
W, H, PAD = 300, 220, 40
colours = {'new': '#3a7', 'before': '#888'}
svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{3 * W + 20}" height="{H + 60}" font-family="sans-serif" font-size="11">',
       f'<text x="8" y="16">MB/s against the number of files (512 MiB in all, tmpfs, {when}); grey: before, green: new</text>']
import math
for p, kind in enumerate(('crc', 'md5', 'sha512')):
    x0, y0 = 10 + p * W + PAD, 30
    top = max(v for k, v in rate.items() if k[0] == kind) * 1.1
    lo, hi = math.log2(counts[0]), math.log2(counts[-1]) or 1
    sx = lambda n: x0 + (W - PAD - 10) * (math.log2(n) - lo) / ((hi - lo) or 1)
    sy = lambda v: y0 + H - 30 - (H - 40) * v / top
    svg.append(f'<text x="{x0}" y="{y0 + 10}">{kind}</text>')
    svg.append(f'<line x1="{x0}" y1="{sy(0)}" x2="{x0 + W - PAD - 10}" y2="{sy(0)}" stroke="#000"/>')
    svg.append(f'<line x1="{x0}" y1="{sy(0)}" x2="{x0}" y2="{sy(top)}" stroke="#000"/>')
    svg.append(f'<text x="{x0 - 4}" y="{sy(top) + 10}" text-anchor="end">{top:.0f}</text>')
    for n in counts:
        svg.append(f'<text x="{sx(n)}" y="{sy(0) + 14}" text-anchor="middle">{n}</text>')
    for w in whos:
        pts = ' '.join(f'{sx(n):.1f},{sy(rate[(kind, n, w)]):.1f}' for n in counts)
        svg.append(f'<polyline points="{pts}" fill="none" stroke="{colours[w]}" stroke-width="2"/>')
svg.append('</svg>')
open(chart, 'w').write('\n'.join(svg) + '\n')
PY
