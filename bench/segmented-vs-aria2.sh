#!/usr/bin/env bash
# vrbolan-get over several connections against itself over one and against
# aria2c, on a loopback nginx, interleaved. Prints the medians of time,
# throughput, CPU time, peak RSS and how many requests ran at once, and the
# throughput ratios the segmented download aims at. Asserts nothing.
#   bench/segmented-vs-aria2.sh [RUNS] [UNLIMITED_MIB]
# The limited line: 64 MiB from nginx's /limited/, which holds each
# connection to 4 MiB/s; vrbolan-get at its defaults, with --connections 1,
# and aria2c -x4 -s4 -k1M. The unlimited line: UNLIMITED_MIB (default 512)
# without a limit, the defaults against --connections 1.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
unlimited_mib=${2:-512}
limited_mib=64
limited_rate="4 MiB"  # nginx.conf.in's /limited/
[ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target vrbolan-get >/dev/null
command -v aria2c >/dev/null || { echo "aria2c is missing: ./run install" >&2; exit 1; }
home=$(mktemp -d /tmp/vrbolan-bench.XXXXXX)
out=$(mktemp -d /tmp/vrbolan-bench-out.XXXXXX)
trap 'tests/nginx/nginx-env.sh down "$home"; rm -rf "$home" "$out"' EXIT
mkdir -p "$home/www"
head -c $((limited_mib * 1024 * 1024)) /dev/urandom >"$home/www/limited.bin"
head -c $((unlimited_mib * 1024 * 1024)) /dev/urandom >"$home/www/big.bin"
tests/nginx/nginx-env.sh up "$home" >/dev/null
port=$(cat "$home/port")
declare -A uri=([limited]=/limited/limited.bin [unlimited]=/big.bin)
declare -A served=([limited]=limited.bin [unlimited]=big.bin)

# One run: "LINE TOOL user sys peak-KiB changes since until" on the runs
# file. changes counts vrbolan-get's lines about adding or dropping a
# connection; since and until bound the run, for its wall time to the
# millisecond and for nginx's log.
measure() {
  local line=$1 tool=$2 name=${served[$1]} url="http://127.0.0.1:$port${uri[$1]}" since cmd
  case "$tool" in
    default) cmd=(build/native/tools/vrbolan-get "$url" "$out") ;;
    one) cmd=(build/native/tools/vrbolan-get --connections 1 "$url" "$out") ;;
    aria2) cmd=(aria2c -x4 -s4 -k1M -q -d "$out" -o "$name" "$url") ;;
  esac
  rm -f "$out/$name" "$out/$name".*
  sync  # the last run's file goes to disk now, not during this run
  since=$(date +%s.%N)
  /usr/bin/time -f "%U %S %M" -o "$out/time" "${cmd[@]}" >/dev/null 2>"$out/stderr" \
    || { cat "$out/stderr" >&2; echo "failed: ${cmd[*]}" >&2; exit 1; }
  cmp -s "$out/$name" "$home/www/$name" || { echo "wrong download from: ${cmd[*]}" >&2; exit 1; }
  local changes=-
  [ "$tool" = aria2 ] || changes=$({ grep -o 'Spojení: ' "$out/stderr" || true; } | wc -l)
  echo "$line $tool $(cat "$out/time") $changes $since $(date +%s.%N)" >>"$out/runs"
}

# Each round starts with the next tool, so none always runs first or after
# the same one.
rounds() {  # LINE TOOL...
  local line=$1 round i
  shift
  local tools=("$@")
  for round in $(seq 0 $((runs - 1))); do
    for i in "${!tools[@]}"; do measure "$line" "${tools[$(((round + i) % ${#tools[@]}))]}"; done
  done
}
rounds limited default one aria2
rounds unlimited default one
# nginx logs a request once it has answered it; by now every run's has.
while read -r line tool user sys rss changes since until; do
  wall=$(awk -v since="$since" -v until="$until" 'BEGIN { printf "%.3f", until - since }')
  in_flight=$(python3 tests/nginx/requests_in_flight.py "$home/access.log" "${uri[$line]}" \
    "$since" "$until" | awk 'NR == 1 { print $4 }')
  echo "$line $tool $wall $user $sys $rss $changes $in_flight"
done <"$out/runs" | python3 bench/summarize_segmented.py "$limited_mib" "$unlimited_mib" "$limited_rate"
