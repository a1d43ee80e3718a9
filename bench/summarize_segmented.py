"""Summarises bench/segmented-vs-aria2.sh's interleaved runs.

    summarize_segmented.py LIMITED_MIB UNLIMITED_MIB RATE < runs

Each input line is "LINE TOOL wall user sys peak-KiB changes in-flight":
LINE limited or unlimited, TOOL default, one or aria2; changes is how often
vrbolan-get said it added or dropped a connection (- for aria2c), in-flight
the most requests nginx served for that run at once.
"""
import statistics
import sys

limited_mib, unlimited_mib, rate = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
names = {"default": "vrbolan-get", "one": "vrbolan-get --connections 1",
         "aria2": "aria2c -x4 -s4 -k1M"}
rows = {}
for line in sys.stdin:
    section, tool, wall, user, system, rss, changes, in_flight = line.split()
    rows.setdefault(section, {}).setdefault(tool, []).append(
        (float(wall), float(user) + float(system), int(rss),
         None if changes == "-" else int(changes), int(in_flight)))


def median_time(section, tool):
    return statistics.median(r[0] for r in rows[section][tool])


def table(section, size_mib, heading):
    runs = len(rows[section]["default"])
    print(f"{heading}, medians of {runs} interleaved runs")
    print(f"{'':29}{'time s':>8}{'MB/s':>8}{'CPU s':>7}{'peak RSS MiB':>14}"
          f"{'in flight':>11}{'changes':>9}")
    for tool, r in rows[section].items():
        changes = [x[3] for x in r if x[3] is not None]
        said = f"{statistics.median(changes):9.0f}" if changes else f"{'-':>9}"
        t = median_time(section, tool)
        print(f"{names[tool]:29}{t:8.3f}{size_mib * 1.048576 / t:8.1f}"
              f"{statistics.median(x[1] for x in r):7.2f}{max(x[2] for x in r) / 1024:14.1f}"
              f"{statistics.median(x[4] for x in r):11.0f}{said}")


def ratio(section, slower):
    return median_time(section, slower) / median_time(section, "default")


table("limited", limited_mib, f"{limited_mib} MiB from loopback nginx at {rate}/s per connection")
print()
table("unlimited", unlimited_mib, f"{unlimited_mib} MiB from loopback nginx without a limit")
print()
print("throughput ratios")
print(f"  limited line, default / --connections 1:   {ratio('limited', 'one'):5.2f}x  (goal >= 3.5)")
print(f"  limited line, default / aria2c -x4:        {ratio('limited', 'aria2'):5.2f}x  (goal >= 1.0)")
print(f"  unlimited line, default / --connections 1: {ratio('unlimited', 'one'):5.2f}x  (goal >= 0.9)")
