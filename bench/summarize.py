"""Summarises interleaved runs: lines of "ours|curl wall user sys peak-KiB"."""
import statistics
import sys

tool, size, scheme = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = {"ours": [], "curl": []}
for line in sys.stdin:
    name, wall, user, system, rss = line.split()
    rows[name].append((float(wall), float(user) + float(system), int(rss)))


def summary(name):
    r = rows[name]
    return (statistics.median(x[0] for x in r), statistics.median(x[1] for x in r),
            max(x[2] for x in r))


ours, curl = summary("ours"), summary("curl")
gib = size / 1024
print(f"{size} MiB over {scheme} from loopback nginx, "
      f"medians of {len(rows['ours'])} interleaved runs")
print(f"{'':12}{'time s':>9}{'MB/s':>8}{'CPU s/GiB':>11}{'peak RSS MiB':>14}")
for label, (t, cpu, rss) in ((tool, ours), ("curl", curl)):
    print(f"{label:12}{t:9.3f}{size * 1.048576 / t:8.0f}{cpu / gib:11.3f}{rss / 1024:14.1f}")
print(f"throughput {tool}/curl: {curl[0] / ours[0]:.2f}x   "
      f"CPU per GiB {tool}/curl: {ours[1] / curl[1]:.2f}x   peak RSS: {ours[2] / curl[2]:.2f}x")
