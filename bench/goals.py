#!/usr/bin/env python3
"""The speed goals of the console, every row in one run: a new build against a build before it
and against the peers (md5sum two or N at a time under xargs -P, md5sum -c of a checksum file
split in N parts), pinned to 2 cores (taskset -c 0,1), to 13 (taskset -c 2-14) and unpinned;
the thread-count policy on a real disk, warm and with the page cache dropped before every run;
and a plot of files/s and GB/s against the thread count.

    bench/goals.py NEW_SUMBRIX BEFORE_SUMBRIX [--runs 5] [--dir /dev/shm/sumbrix-goals]
        [--tree DIR] [--disk-tree DIR] [--cold] [--only TEXT] [--no-unpinned]
        [--plot docs/threads.svg] [--keep]

Each row runs its two commands in turn after a warm-up of each, the order reversed every other
round (a command run right after another pays for it), and prints the median wall time of each,
the median of the pair-by-pair ratios (min-max), the median CPU ratio (user + system) and the
goal. Files on tmpfs: 8 x 128 MiB, 20,000 x 4 KiB, 200,000 x 1 KiB and one 1 GiB file of random
bytes, and a copy of /usr/lib and /usr/share (about 6 GB here) for the tree rows, unless --tree
names a real tree to use instead. --disk-tree (default /usr/share) is the tree on a disk for the
thread-count rows: the default count against each SUMBRIX_THREADS value. --cold (as root) drops
the page cache (echo 3 > /proc/sys/vm/drop_caches) before every run of the rows on a disk, and
adds the disk rows after dropping the cache. --only TEXT runs the rows whose name holds TEXT
(--only disk: the disk rows alone). What is made in --dir is removed at the end unless --keep is
given.
"""
import argparse
import math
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


def copy_usr(root):
    """A copy of /usr/lib and /usr/share under root (made once; a marker says it is whole)."""
    folder = os.path.join(root, 'usr')
    marker = os.path.join(root, 'usr.done')
    if not os.path.exists(marker):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        subprocess.run(['cp', '-a', '/usr/lib', '/usr/share', folder], check=False,
                       stderr=subprocess.DEVNULL)
        open(marker, 'w').close()
    return folder


def tree_size(folder):
    """Regular files and their bytes under folder, links not followed."""
    files = size = 0
    for top, _, names in os.walk(folder):
        for n in names:
            try:
                st = os.lstat(os.path.join(top, n))
            except OSError:
                continue
            if (st.st_mode & 0o170000) == 0o100000:
                files += 1
                size += st.st_size
    return files, size


def checksum_files(new, tree, work, parts_list):
    """The new build's MD5 file of tree, and md5sum's list of it split in each count of parts."""
    sums = os.path.join(work, 'tree.md5')
    with open(sums, 'wb') as out:
        subprocess.run("exec '%s' -md5 -r '%s/*'" % (new, tree), shell=True, stdout=out,
                       stderr=subprocess.DEVNULL)
    listing = subprocess.run("find '%s' -type f -print0 | xargs -0 -P4 -n 512 md5sum" % tree,
                             shell=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    lines = listing.splitlines(keepends=True)
    parts = {}
    for n in parts_list:
        names = []
        for i in range(n):
            name = os.path.join(work, 'md5sum-%d-of-%d' % (i + 1, n))
            with open(name, 'wb') as f:
                f.writelines(lines[i * len(lines) // n:(i + 1) * len(lines) // n])
            names.append(name)
        parts[n] = names
    return sums, parts


def can_drop_caches():
    return os.geteuid() == 0 and os.access('/proc/sys/vm/drop_caches', os.W_OK)


def drop_caches():
    os.sync()
    with open('/proc/sys/vm/drop_caches', 'w') as f:
        f.write('3\n')


def run_once(cmd, cold=False):
    """Wall seconds, CPU seconds (user + system) and peak resident KiB of one run of a shell
    command, its output thrown away; the page cache dropped first when cold."""
    if cold:
        drop_caches()
    start = time.perf_counter()
    p = subprocess.Popen(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(p.pid, 0)
    p.returncode = 0
    wall = time.perf_counter() - start
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def rounds(cmds, runs, cold=False):
    """Each command once as a warm-up, then runs rounds of all of them, the order reversed every
    other round; a list of (wall, cpu, rss) runs per command."""
    for c in cmds:
        run_once(c, cold)
    got = [[] for _ in cmds]
    for r in range(runs):
        order = list(range(len(cmds)))
        if r % 2:
            order.reverse()
        for i in order:
            got[i].append(run_once(cmds[i], cold))
    return got


def paired(a, b, runs, cold=False):
    """Medians of a and b, the median, min and max of the ratios a / b pair by pair (wall), the
    median CPU ratio, and the median peak resident KiB of each."""
    x, y = rounds([a, b], runs, cold)
    ratios = [p[0] / q[0] for p, q in zip(x, y)]
    cpu = [p[1] / q[1] for p, q in zip(x, y) if q[1] > 0]
    med = statistics.median
    return {'a': med(p[0] for p in x), 'b': med(q[0] for q in y), 'r': med(ratios),
            'lo': min(ratios), 'hi': max(ratios), 'cpu': med(cpu) if cpu else float('nan'),
            'rss_a': med(p[2] for p in x), 'rss_b': med(q[2] for q in y)}


def pin_prefix(cpus):
    return 'exec taskset -c %s ' % cpus if cpus else 'exec '


def svg_plot(path, threads, series):
    """Two panels, files/s and GB/s against the thread count, a line per build."""
    width, height, pad = 860, 340, 60
    panel = (width - 3 * pad) // 2
    colours = {'new': '#1f6fb4', 'before': '#c8553d'}
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'font-family="sans-serif" font-size="12">' % (width, height),
           '<rect width="100%" height="100%" fill="white"/>']
    for k, (title, unit, key) in enumerate((('200,000 x 1 KiB, -md5 -r', 'files/s', 'files'),
                                            ('8 x 128 MiB, -md5', 'GB/s', 'bytes'))):
        x0, y0 = pad + k * (panel + pad), height - pad
        peak = max(v for build in series.values() for v in build[key]) or 1
        step = 10 ** math.floor(math.log10(peak / 5))
        step *= next(m for m in (1, 2, 2.5, 5, 10) if peak / (step * m) <= 5)
        top = step * math.ceil(peak / step)
        xmax = max(threads)
        sx = lambda t: x0 + panel * (t - 1) / max(1, xmax - 1)
        sy = lambda v: y0 - (height - 2 * pad) * v / top
        out.append('<text x="%d" y="%d" font-weight="bold">%s</text>' % (x0, pad - 25, title))
        out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (x0, y0, x0 + panel, y0))
        out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (x0, y0, x0, pad))
        for t in threads:
            out.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' % (sx(t), y0 + 16, t))
        out.append('<text x="%d" y="%d" text-anchor="middle">threads (SUMBRIX_THREADS)</text>' %
                   (x0 + panel // 2, y0 + 34))
        for i in range(int(round(top / step)) + 1):
            v = step * i
            label = ('{:,.0f}'.format(v)) if key == 'files' else ('%g' % v)
            out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' %
                       (x0, sy(v), x0 + panel, sy(v)))
            out.append('<text x="%d" y="%.1f" text-anchor="end">%s</text>' % (x0 - 4, sy(v) + 4, label))
        out.append('<text x="%d" y="%d">%s</text>' % (x0 + 4, pad - 8, unit))
        for j, (build, values) in enumerate(series.items()):
            points = ' '.join('%.1f,%.1f' % (sx(t), sy(v)) for t, v in zip(threads, values[key]))
            out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2"/>' %
                       (points, colours.get(build, 'black')))
            for t, v in zip(threads, values[key]):
                out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' %
                           (sx(t), sy(v), colours.get(build, 'black')))
            out.append('<text x="%d" y="%d" fill="%s">%s</text>' %
                       (x0 + panel - 60, pad + 14 + 16 * j, colours.get(build, 'black'), build))
    out.append('</svg>')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('new')
    ap.add_argument('before')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--dir', default='/dev/shm/sumbrix-goals')
    ap.add_argument('--tree', help='a real tree for the tree rows instead of the /usr copy')
    ap.add_argument('--disk-tree', default='/usr/share', help='a tree on a disk for the thread-count rows')
    ap.add_argument('--cold', action='store_true', help='drop the page cache before runs on a disk (root)')
    ap.add_argument('--only', default='', help='run only the rows whose name holds this text')
    ap.add_argument('--no-unpinned', action='store_true')
    ap.add_argument('--plot', help='write the SVG of files/s and GB/s against the thread count here')
    ap.add_argument('--keep', action='store_true')
    args = ap.parse_args()
    cold = args.cold and can_drop_caches()
    if args.cold and not cold:
        print('(--cold: the page cache cannot be dropped here, not root; warm rows only)')
    os.makedirs(args.dir, exist_ok=True)
    ncpu = os.cpu_count() or 1
    wide = '2-%d' % min(14, ncpu - 1) if ncpu >= 4 else None
    many = min(13, ncpu - 2) if ncpu >= 4 else ncpu
    try:
        f = make_files(args.dir)
        new, old = os.path.abspath(args.new), os.path.abspath(args.before)
        tree = os.path.abspath(args.tree) if args.tree else copy_usr(args.dir)
        tree_cold = cold and args.tree is not None
        work = os.path.join(args.dir, 'work')
        os.makedirs(work, exist_ok=True)
        sums, parts = checksum_files(new, tree, work, sorted({2, many}))
        files, size = tree_size(tree)
        one = os.path.join(f['one'], 'f000000')
        cpu = next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo')
                    if l.startswith('model name')), '?')
        print('%s, %d CPUs, %s, load average %s; %d pairs after a warm-up, wall seconds' %
              (cpu, ncpu, time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime()),
               open('/proc/loadavg').read().split()[0], args.runs))
        print('tree: %s, %d files, %.2f GB%s' % (tree, files, size / 1e9,
                                                  ', page cache dropped before each run' if tree_cold else ''))

        def job(spec):
            return lambda exe: "'%s' %s" % (exe, spec)
        md5_2 = "find '%s' -type f -print0 | xargs -0 -n %d -P%d md5sum"
        check_n = "printf '%%s\\n' %s | xargs -n1 -P%d md5sum -c --quiet"
        jobs = {
            'big8 md5': job("-md5 '%s/*'" % f['big8']),
            'big8 sha512': job("-sha512 '%s/*'" % f['big8']),
            'small4k md5': job("-md5 -r '%s/*'" % f['small4k']),
            'small1k crc': job("-crc -r '%s/*'" % f['small1k']),
            'small1k md5': job("-md5 -r '%s/*'" % f['small1k']),
            'tree md5': job("-md5 -r '%s/*'" % tree),
            'tree verify': job("'-v%s'" % sums),
            'one crc': job("-crc '%s'" % one),
            'one md5': job("-md5 '%s'" % one),
            'one sha512': job("-sha512 '%s'" % one),
        }
        names = {
            'big8 md5': '8 x 128 MiB -md5', 'big8 sha512': '8 x 128 MiB -sha512',
            'small4k md5': '20,000 x 4 KiB -md5 -r', 'small1k crc': '200,000 x 1 KiB -crc -r',
            'small1k md5': '200,000 x 1 KiB -md5 -r', 'tree md5': 'tree -md5 -r',
            'tree verify': 'tree -v of its MD5 file', 'one crc': '1 GiB -crc',
            'one md5': '1 GiB -md5', 'one sha512': '1 GiB -sha512',
        }
        # (job, goal against before, peer command, goal against the peer)
        two = [('big8 md5', 0.65, md5_2 % (f['big8'], 1, 2), 0.40), ('big8 sha512', 0.85, None, 0),
               ('small4k md5', 0.70, None, 0), ('small1k crc', 0.75, None, 0),
               ('tree md5', 0.80, md5_2 % (tree, 512, 2), 0.50),
               ('tree verify', 0.60, check_n % (' '.join(parts[2]), 2), 0.50),
               ('one crc', 1.03, None, 0), ('one md5', 1.03, None, 0), ('one sha512', 1.03, None, 0)]
        thirteen = [('small1k md5', 0.70, None, 0), ('tree md5', 0.65, None, 0),
                    ('tree verify', 0.55, check_n % (' '.join(parts[many]), many), 0.60)]
        groups = [('2 cores, taskset -c 0,1', '0,1', two)]
        if wide:
            groups.append(('%d cores, taskset -c %s' % (many, wide), wide, thirteen))
        if not args.no_unpinned:
            seen, union = set(), []
            for key, _, peer, _ in two + thirteen:
                if key not in seen:
                    seen.add(key)
                    union.append((key, None, None, None))
            groups.append(('unpinned, %d CPUs' % ncpu, None, union))
        peak = None
        for title, pin, rows in groups:
            print('\n%s\n' % title)
            print('| job | new s | before s | new / before (min-max) | CPU new / before | goal | peer s | new / peer (min-max) | peer goal |')
            print('|---|---:|---:|---:|---:|---:|---:|---:|---:|')
            for key, goal, peer, peer_goal in rows:
                name = names[key]
                if args.only not in name:
                    continue
                c = tree_cold and key.startswith('tree')
                cmd = jobs[key]
                s = paired(pin_prefix(pin) + cmd(new), pin_prefix(pin) + cmd(old), args.runs, c)
                if key == 'small1k md5' and pin == wide:
                    peak = (s['rss_a'], s['rss_b'])
                line = '| %s | %.3f | %.3f | %.2f (%.2f-%.2f) | %.2f | %s |' % (
                    name, s['a'], s['b'], s['r'], s['lo'], s['hi'], s['cpu'],
                    '<= %.2f' % goal if goal else '')
                if peer:
                    p = paired(pin_prefix(pin) + cmd(new),
                               ('taskset -c %s sh -c "%s"' % (pin, peer.replace('"', '\\"'))) if pin else peer,
                               args.runs, c)
                    line += ' %.3f | %.2f (%.2f-%.2f) | %s |' % (
                        p['b'], p['r'], p['lo'], p['hi'], '<= %.2f' % peer_goal if peer_goal else '')
                else:
                    line += ' | | |'
                print(line)
                sys.stdout.flush()
        if peak:
            print('\npeak resident, 200,000 x 1 KiB -md5 -r on %d cores: new %.1f MB, before %.1f MB (goal <= 28 MB)' %
                  (many, peak[0] * 1024 / 1e6, peak[1] * 1024 / 1e6))

        # The thread count on a disk: the default against each SUMBRIX_THREADS value.
        disk = os.path.abspath(args.disk_tree)
        if 'disk' in args.only or not args.only:
            dev = os.stat(disk).st_dev
            flag = '/sys/dev/block/%d:%d' % (os.major(dev), os.minor(dev))
            rot = '?'
            for p in (flag + '/queue/rotational', flag + '/../queue/rotational'):
                if os.path.exists(p):
                    rot = open(p).read().strip()
                    break
            dfiles, dsize = tree_size(disk)
            print('\nthread count on a disk: %s (rotational=%s), %d files, %.2f GB, -md5 -r\n' %
                  (disk, rot, dfiles, dsize / 1e9))
            print('| cores | cache | default s | best SUMBRIX_THREADS | best s | default / best | goal | every value (s) |')
            print('|---|---|---:|---:|---:|---:|---:|---|')
            for pin, cores in (('0,1', 2), (wide, many)):
                if pin is None:
                    continue
                values = [v for v in (1, 2, 4, 8, 16, 32) if v <= max(8, 2 * cores)] + ([cores] if cores not in (1, 2, 4, 8, 16, 32) else [])
                values.sort()
                for c in ([False, True] if cold else [False]):
                    cmds = [pin_prefix(pin) + "'%s' -md5 -r '%s/*'" % (new, disk)]
                    cmds += ['SUMBRIX_THREADS=%d %s' % (v, cmds[0]) for v in values]
                    got = rounds(cmds, max(3, args.runs - 2) if c else args.runs, c)
                    med = [statistics.median(w for w, _, _ in g) for g in got]
                    best = min(range(1, len(cmds)), key=lambda i: med[i])
                    print('| %d | %s | %.2f | %d | %.2f | %.2f | <= 1.15 | %s |' % (
                        cores, 'dropped' if c else 'warm', med[0], values[best - 1], med[best],
                        med[0] / med[best], ', '.join('%d: %.2f' % (v, m) for v, m in zip(values, med[1:]))))
                    sys.stdout.flush()

        if args.plot:
            threads = sorted({t for t in (1, 2, 4, 8, 13, ncpu) if t <= ncpu})
            series = {'new': {'files': [], 'bytes': []}, 'before': {'files': [], 'bytes': []}}
            print('\nthreads against throughput (unpinned, medians of %d)\n' % args.runs)
            print('| threads | new files/s | before files/s | new GB/s | before GB/s |')
            print('|---:|---:|---:|---:|---:|')
            for t in threads:
                env = 'SUMBRIX_THREADS=%d exec ' % t
                a = paired(env + jobs['small1k md5'](new), env + jobs['small1k md5'](old), args.runs)
                b = paired(env + jobs['big8 md5'](new), env + jobs['big8 md5'](old), args.runs)
                series['new']['files'].append(200000 / a['a'])
                series['before']['files'].append(200000 / a['b'])
                series['new']['bytes'].append(8 * (128 << 20) / b['a'] / 1e9)
                series['before']['bytes'].append(8 * (128 << 20) / b['b'] / 1e9)
                print('| %d | %.0f | %.0f | %.2f | %.2f |' % (
                    t, series['new']['files'][-1], series['before']['files'][-1],
                    series['new']['bytes'][-1], series['before']['bytes'][-1]))
                sys.stdout.flush()
            svg_plot(args.plot, threads, series)
        print('\nload average at the end: %s' % open('/proc/loadavg').read().split()[0])
    finally:
        if not args.keep:
            shutil.rmtree(args.dir, ignore_errors=True)


if __name__ == '__main__':
    main()
