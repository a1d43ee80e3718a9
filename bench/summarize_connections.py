"""Summarises bench/connections-vs-peers.sh's interleaved rounds.

    summarize_connections.py < runs

Each input line is "SCENARIO TOOL ROUND wall peak MiB": the wall time of one
download in seconds, the most requests nginx served for it at once and the
file's size. Prints, per scenario, every round and the median of each tool,
then how the defaults stand against the accelerator's goals:
  - where each connection is limited, every round of the default at least
    as fast as aria2c -x8's median;
  - 64 MiB at 4 MiB/s within 1.2 x aria2c -x16's median;
  - behind the 10 MB/s line at least 0.9 of the line;
  - where one connection fills the line, and from loopback without a
    limit, at least 0.95 x one connection's speed.
"""
import statistics
import sys

names = {"default": "vrbolan-get", "one": "vrbolan-get --connections 1",
         "aria2-x8": "aria2c -x8 -s8 -k1M", "aria2-x16": "aria2c -x16 -s16 -k1M",
         "axel-8": "axel -n 8"}
limited = {"r4m-64", "even4m-64", "r4m-256", "r4m-200", "r1m-32", "r512k-16", "line-r4m-64",
           "deep-r4m-64"}
line_rate = 10.0  # MB/s

runs = {}
sizes = {}
for line in sys.stdin:
    scenario, tool, _, wall, peak, mib = line.split()
    runs.setdefault(scenario, {}).setdefault(tool, []).append((float(wall), int(peak)))
    sizes[scenario] = int(mib)


def mb_per_s(scenario, seconds):
    return sizes[scenario] * 1.048576 / seconds


def median(scenario, tool):
    return statistics.median(wall for wall, _ in runs[scenario][tool])


goals = []
for scenario, tools in runs.items():
    print(f"{scenario}: {sizes[scenario]} MiB")
    for tool, rounds in tools.items():
        walls = " ".join(f"{wall:6.2f}" for wall, _ in rounds)
        peaks = ",".join(str(peak) for _, peak in rounds)
        m = median(scenario, tool)
        print(f"  {names[tool]:28} rounds {walls}  median {m:6.2f} s "
              f"{mb_per_s(scenario, m):7.2f} MB/s  at once {peaks}")
    if scenario in limited and "aria2-x8" in tools:
        worst = max(wall for wall, _ in tools["default"])
        bar = median(scenario, "aria2-x8")
        goals.append((f"{scenario}: every round <= aria2c -x8's median",
                      f"worst {worst:.2f} s vs {bar:.2f} s", worst <= bar))
    if scenario == "r4m-64" and "aria2-x16" in tools:
        ours, theirs = median(scenario, "default"), median(scenario, "aria2-x16")
        goals.append((f"{scenario}: median <= 1.2 x aria2c -x16's",
                      f"{ours:.2f} s vs {1.2 * theirs:.2f} s", ours <= 1.2 * theirs))
    if scenario == "line-r4m-64":
        rate = mb_per_s(scenario, median(scenario, "default"))
        goals.append((f"{scenario}: >= 0.9 of the {line_rate:.0f} MB/s line",
                      f"{rate:.2f} MB/s", rate >= 0.9 * line_rate))
    if "one" in tools:
        ours, one = median(scenario, "default"), median(scenario, "one")
        goals.append((f"{scenario}: >= 0.95 x one connection's speed",
                      f"{one / ours:.2f} x", one / ours >= 0.95))
print()
print("goals (medians unless said)")
for goal, figures, met in goals:
    print(f"  {'met    ' if met else 'NOT MET'} {goal}: {figures}")
