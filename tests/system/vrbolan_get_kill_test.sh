#!/usr/bin/env bash
# vrbolan-get killed with SIGKILL at random moments (the first milliseconds,
# while the size query runs and the partial file's record is written, and
# in the middle of the body), again and again, while the server's file
# changes once half-way; then run to the end: the file is the server's new
# version, byte for byte. After every kill the partial file is a beginning
# of one version, never a mix, and it has a record once it has a byte.
# Once from a server that names its version with an ETag, once from one that
# names none.
#   vrbolan_get_kill_test.sh VRBOLAN_GET FAULT_SERVER WORK
set -euo pipefail
tool=$1
server=$2
work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

servers=()
stop_servers() {
  for dir in "${servers[@]}"; do touch "$dir/done"; done
  wait
}
trap stop_servers EXIT

rm -rf "$work"
mkdir -p "$work"
head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/v1.bin"
head -c $((7 * 1024 * 1024)) /dev/urandom >"$work/v2.bin"
RANDOM=4711  # the same moments on every run of the test

# What a kill may leave: nothing, or a beginning of one version with its record.
check_left() {
  local partial=$1/file.bin.temp size
  size=$(stat -c %s "$partial" 2>/dev/null || echo 0)
  [ "$size" = 0 ] && return
  [ -e "$partial.rec" ] || fail "$size bytes without a record (kill $2)"
  cmp -s -n "$size" "$partial" "$work/v1.bin" || cmp -s -n "$size" "$partial" "$work/v2.bin" \
    || fail "the partial file is no beginning of either version (kill $2)"
}

for tag in kill-test none; do
  cp "$work/v1.bin" "$work/file.bin"
  dir=$work/server-$tag out=$work/out-$tag
  mkdir -p "$dir" "$out"
  servers+=("$dir")
  "$server" "$work/file.bin" "$dir" trickle "$tag" >"$dir/server.out" 2>&1 &
  for _ in $(seq 1 300); do
    [ -s "$dir/port" ] && break
    sleep 0.1
  done
  url="http://127.0.0.1:$(tr -d '\r\n' <"$dir/port")/file.bin"
  for kill in $(seq 1 12); do
    [ "$kill" = 7 ] && cp "$work/v2.bin" "$work/file.new" && mv "$work/file.new" "$work/file.bin"
    "$tool" "$url" "$out" 2>>"$work/tool.err" &
    pid=$!
    # Half of the kills within the first 60 ms, the rest anywhere in 0.6 s.
    if [ $((kill % 2)) = 0 ]; then delay=$((RANDOM % 60)); else delay=$((RANDOM % 600)); fi
    sleep "$(printf '0.%03d' "$delay")"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    check_left "$out" "$kill"
  done
  status=0
  "$tool" "$url" "$out" 2>>"$work/tool.err" || status=$?
  [ "$status" = 0 ] || { tail -c 2000 "$work/tool.err" >&2; fail "the last run exited $status ($tag)"; }
  cmp -s "$out/file.bin" "$work/v2.bin" || fail "the downloaded file is not the new version ($tag)"
  [ -z "$(ls -A "$out" | grep -v '^file.bin$')" ] || fail "left beside the file: $(ls -A "$out")"
  gets=$(grep -c '^GET' "$dir/log" || true)
  echo "validator $tag: 12 kills, a new version after the sixth, $gets GETs, the new version arrived whole"
done
