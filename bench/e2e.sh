#!/bin/sh
# End-to-end timings of the console program beside the tools a user would pick instead:
# cat (the cost of reading alone), sha512sum, md5sum and openssl dgst, on a cached 1 GiB file
# and on 20,000 files of 4 KiB. Prints a Markdown report (date, CPU, medians, ratios, peak
# memory) on standard output and writes a bar chart of the ratios as SVG.
#
#   bench/e2e.sh [build-dir] [chart.svg]     (needs hyperfine; builds the Release program)
set -eu

BUILD=${1:-build-release}
CHART=${2:-docs/performance.svg}
RUNS=${RUNS:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMBRIX_GUI=OFF >/dev/null
cmake --build "$BUILD" --target sumbrix -j2 >/dev/null
SUMBRIX=$(cd "$BUILD/console" && pwd)/sumbrix

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BIG=$WORK/big.bin
SMALL=$WORK/small
head -c 1073741824 /dev/urandom >"$BIG"
mkdir "$SMALL"
head -c $((20000 * 4096)) /dev/urandom | (cd "$SMALL" && split -b 4096 -a 5 - f)
cat "$BIG" >/dev/null
find "$SMALL" -type f -exec cat {} + >/dev/null

# name|command — each group's first entry is the baseline of its ratios.
cat >"$WORK/cases" <<EOF
crc|cat|cat '$BIG'
crc|sumbrix -crc|'$SUMBRIX' -crc '$BIG'
crc|sumbrix -crc (SUMBRIX_CPU=pclmul)|SUMBRIX_CPU=pclmul '$SUMBRIX' -crc '$BIG'
crc|sumbrix -crc (SUMBRIX_CPU=portable)|SUMBRIX_CPU=portable '$SUMBRIX' -crc '$BIG'
sha512|openssl dgst -sha512|openssl dgst -sha512 '$BIG'
sha512|sumbrix -sha512|'$SUMBRIX' -sha512 '$BIG'
sha512|sumbrix -sha512 (SUMBRIX_CPU=avx2)|SUMBRIX_CPU=avx2 '$SUMBRIX' -sha512 '$BIG'
sha512|sumbrix -sha512 (SUMBRIX_CPU=portable)|SUMBRIX_CPU=portable '$SUMBRIX' -sha512 '$BIG'
sha512|sha512sum|sha512sum '$BIG'
md5|md5sum|md5sum '$BIG'
md5|sumbrix -md5|'$SUMBRIX' -md5 '$BIG'
md5|openssl dgst -md5|openssl dgst -md5 '$BIG'
files|find + xargs sha512sum|find '$SMALL' -type f -print0 | xargs -0 sha512sum
files|sumbrix -sha512 -r|'$SUMBRIX' -sha512 -r '$SMALL/*'
EOF

N=0
while IFS='|' read -r GROUP NAME CMD; do
  N=$((N + 1))
  hyperfine --style none --warmup 1 --runs "$RUNS" --output=null \
    --export-json "$WORK/r$N.json" "$CMD" >/dev/null
  /usr/bin/time -f %M -o "$WORK/m$N" sh -c "$CMD" >/dev/null 2>&1
  printf '%s|%s|%s|%s\n' "$GROUP" "$NAME" "$WORK/r$N.json" "$(cat "$WORK/m$N")" >>"$WORK/results"
done <"$WORK/cases"

python3 - "$WORK/results" "$CHART" "$(date -u '+%Y-%m-%d %H:%M UTC')" "$RUNS" <<'PY'
import json, subprocess, sys
results, chart, when, runs = sys.argv[1:5]
cpu = next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo') if l.startswith('model name')), '?')
flags = set(next((l.split(':', 1)[1].split() for l in open('/proc/cpuinfo') if l.startswith('flags')), []))
feat = ' '.join(f for f in ('avx2', 'bmi2', 'avx512bw', 'avx512vl', 'pclmulqdq', 'vpclmulqdq') if f in flags)
rows, base = [], {}
for line in open(results):
    group, name, path, rss = line.rstrip('\n').split('|')
    r = json.load(open(path))['results'][0]
    med = r['median']
    cpu_s = r['user'] + r['system']
    base.setdefault(group, (med, cpu_s))
    rows.append((group, name, med, min(r['times']), med / base[group][0], cpu_s,
                 cpu_s / base[group][1], int(rss)))
print(f'Measured {when} on {cpu} ({feat}), {subprocess.getoutput("nproc")} CPUs, '
      f'hyperfine median of {runs} runs after a warm-up, files in the page cache.\n')
print('| Group | Command | Median s | Best s | Median / first of group | CPU s (user+sys) | CPU / first of group | Peak RSS MiB |')
print('|---|---|---:|---:|---:|---:|---:|---:|')
for g, n, med, best, ratio, cpu_s, cpu_ratio, rss in rows:
    print(f'| {g} | {n} | {med:.3f} | {best:.3f} | {ratio:.2f} | {cpu_s:.3f} | {cpu_ratio:.2f} | {rss / 1024:.1f} |')
# Bar chart: CPU time (user + system) relative to each group's first command; on a busy
# machine it varies less than the wall-clock time.
h = 22 * len(rows) + 40
svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="640" height="{h}" font-family="sans-serif" font-size="12">',
       f'<text x="8" y="16">CPU time relative to the first command of each group (shorter is faster), {when}</text>']
top = max(r[6] for r in rows)
for i, (g, n, med, best, ratio, cpu_s, cpu_ratio, rss) in enumerate(rows):
    y = 30 + 22 * i
    w = 300 * cpu_ratio / top
    colour = '#3a7' if n.startswith('sumbrix') else '#888'
    svg.append(f'<text x="8" y="{y + 13}">{g}: {n}</text>')
    svg.append(f'<rect x="300" y="{y}" width="{w:.1f}" height="16" fill="{colour}"/>')
    svg.append(f'<text x="{304 + w:.1f}" y="{y + 13}">{cpu_ratio:.2f}</text>')
svg.append('</svg>')
open(chart, 'w').write('\n'.join(svg) + '\n')
PY
