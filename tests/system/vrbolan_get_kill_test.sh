#!/usr/bin/env bash
# vrbolan-get killed with SIGKILL at random moments (the first milliseconds,
# while the size query runs and the partial file's record is written, and
# in the middle of the body), again and again, while the server's file
# changes once half-way; then run to the end: the file is the server's new
# version, byte for byte. After every kill the bytes the record vouches for
# (a beginning, or the parts it lists when several connections fetched) are
# of one version, never a mix, and there is a record once there is a byte.
# Once from a server that names its version with an ETag (fetched over
# several connections: the server limits each one's rate), once from one that
# names none (one connection).
#   vrbolan_get_kill_test.sh VRBOLAN_GET FAULT_SERVER WORK
set -euo pipefail
tool=$1
server=$2
work=$3
# shellcheck source=fault-server-runner.sh
. "$(dirname "$0")/fault-server-runner.sh"

rm -rf "$work"
mkdir -p "$work"
head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/v1.bin"
head -c $((7 * 1024 * 1024)) /dev/urandom >"$work/v2.bin"
RANDOM=4711  # the same moments on every run of the test

# What a kill may leave: nothing, or parts of one version that its record vouches for.
check_left() {
  local partial=$1/file.bin.temp size
  size=$(stat -c %s "$partial" 2>/dev/null || echo 0)
  [ "$size" = 0 ] && return
  [ -e "$partial.rec" ] || fail "$size bytes without a record (kill $2)"
  python3 - "$partial" "$work/v1.bin" "$work/v2.bin" <<'PY' || fail "the partial file is no part of either version (kill $2)"
import sys
partial, *versions = sys.argv[1:]
data = open(partial, 'rb').read()
lines = open(partial + '.rec').read().split('\n')
# An older record without a list vouches for the whole file; "none" for nothing.
ranges = [(0, len(data) - 1)]
for line in lines:
    if line.startswith('ranges '):
        items = [r for r in line.split()[1:] if r != 'none']
        ranges = [tuple(int(x) for x in r.split('-')) for r in items]
if any(b >= len(data) for a, b in ranges):
    sys.exit('the record claims bytes beyond the file')
ok = any(all(data[a:b + 1] == open(v, 'rb').read()[a:b + 1] for a, b in ranges) for v in versions)
sys.exit(0 if ok else 1)
PY
}

for tag in kill-test none; do
  cp "$work/v1.bin" "$work/file.bin"
  dir=$work/server-$tag out=$work/out-$tag
  mkdir -p "$out"
  start_fault_server "$dir" "$work/file.bin" trickle "$tag"
  url="http://127.0.0.1:$port/file.bin"
  for kill in $(seq 1 12); do
    [ "$kill" = 7 ] && cp "$work/v2.bin" "$work/file.new" && mv "$work/file.new" "$work/file.bin"
    "$tool" "$url" "$out" 2>>"$work/tool.err" &
    pid=$!
    # A third of the kills within the first 60 ms, a third anywhere in 0.6 s,
    # a third between 0.8 and 2.5 s, when helpers fetch parts.
    case $((kill % 3)) in
      0) delay=$((RANDOM % 60)) ;;
      1) delay=$((RANDOM % 600)) ;;
      *) delay=$((800 + RANDOM % 1700)) ;;
    esac
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    check_left "$out" "$kill"
    # A run that finished before its kill: the next one downloads anew.
    rm -f "$out/file.bin"
  done
  status=0
  "$tool" "$url" "$out" 2>>"$work/tool.err" || status=$?
  [ "$status" = 0 ] || { tail -c 2000 "$work/tool.err" >&2; fail "the last run exited $status ($tag)"; }
  cmp -s "$out/file.bin" "$work/v2.bin" || fail "the downloaded file is not the new version ($tag)"
  [ -z "$(ls -A "$out" | grep -v '^file.bin$')" ] || fail "left beside the file: $(ls -A "$out")"
  gets=$(grep -c '^GET' "$dir/log" || true)
  helpers=$(grep -c '^GET .*if-match=' "$dir/log" || true)
  if [ "$tag" = none ]; then
    [ "$helpers" = 0 ] || fail "helper connections without a validator"
  else
    [ "$helpers" -gt 0 ] || fail "no helper connection in the runs with a validator"
  fi
  echo "validator $tag: 12 kills, a new version after the sixth, $gets GETs ($helpers of helpers), the new version arrived whole"
done
