#!/usr/bin/env bash
# Our client (httpget -o) against curl on the same loopback nginx, same file,
# same run, interleaved; prints time, throughput and peak RSS of each, their
# medians and the ratios. Usage: bench/httpget-vs-curl.sh [SIZE_MIB] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
runs=${2:-10}
./run build native >/dev/null
home=$(mktemp -d /tmp/vrbolan-bench.XXXXXX)
out=$(mktemp -d /tmp/vrbolan-bench-out.XXXXXX)
trap 'tests/nginx/nginx-env.sh down "$home"; rm -rf "$home" "$out"' EXIT
mkdir -p "$home/www"
chmod 755 "$home" "$home/www"  # nginx workers run as nobody
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$home/www/big.bin"
tests/nginx/nginx-env.sh up "$home"
url="http://127.0.0.1:$(cat "$home/port")/big.bin"

# One measurement: wall seconds and peak RSS (KiB) from GNU time's format.
measure() {
  rm -f "$out/file"
  /usr/bin/time -f "%e %M" -o "$out/time" "$@" >/dev/null 2>&1
  cmp -s "$out/file" "$home/www/big.bin" || { echo "wrong download from: $*" >&2; exit 1; }
  cat "$out/time"
}

ours=() theirs=()
for i in $(seq 1 "$runs"); do
  ours+=("$(measure build/native/tools/httpget -o "$out/file" "$url")")
  theirs+=("$(measure curl -s -o "$out/file" "$url")")
done
python3 - "$size_mib" "${ours[@]}" -- "${theirs[@]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
args = sys.argv[2:]
split = args.index('--')
def parse(items):
    t = [float(x.split()[0]) for x in items]
    m = [int(x.split()[1]) for x in items]
    return statistics.median(t), max(m)
ot, om = parse(args[:split]); ct, cm = parse(args[split+1:])
print(f"{size} MiB from loopback nginx, medians of {split} interleaved runs")
print(f"{'':10}{'time s':>10}{'MB/s':>10}{'peak RSS MiB':>14}")
for name, t, m in (('httpget', ot, om), ('curl', ct, cm)):
    print(f"{name:10}{t:10.3f}{size*1.048576/t:10.0f}{m/1024:14.1f}")
print(f"throughput httpget/curl: {ct/ot:.2f}x   peak RSS httpget/curl: {om/cm:.2f}x")
PY
