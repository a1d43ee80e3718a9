#!/usr/bin/env bash
# vrbolan-get traced with strace: every record of the partial file it puts
# in place vouches only for bytes that a flush of the file had covered, so
# that a power cut can never leave a record that promises lost bytes. Once
# over several connections (a server that names its version and paces
# each connection; at most 12, as a user may ask), once over one (a server
# that names no version).
#   vrbolan_get_trace_test.sh VRBOLAN_GET FAULT_SERVER WORK
# Exits 77 (skipped) where strace cannot trace (no ptrace in a container).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1
server=$2
work=$3
# shellcheck source=fault-server-runner.sh
. "$here/fault-server-runner.sh"

if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "SKIPPED: strace cannot trace here"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
head -c $((16 * 1024 * 1024)) /dev/urandom >"$work/file.bin"

for tag in trace-test none; do
  most=()
  [ "$tag" = none ] || most=(--connections 12)
  out=$work/out-$tag
  mkdir -p "$out"
  start_fault_server "$work/server-$tag" "$work/file.bin" trickle "$tag"
  url="http://127.0.0.1:$port/file.bin"
  strace -f -qq -ttt -T -s 4096 -o "$work/trace-$tag" \
    -e trace=openat,close,write,pwrite64,pwritev,writev,fdatasync,fsync,ftruncate,rename \
    "$tool" "${most[@]}" "$url" "$out" 2>"$work/tool-$tag.err" \
    || { tail -c 2000 "$work/tool-$tag.err" >&2; fail "vrbolan-get failed ($tag)"; }
  cmp -s "$out/file.bin" "$work/file.bin" || fail "the downloaded file differs ($tag)"
  helpers=$(grep -c 'if-match=' "$work/server-$tag/log" || true)
  [ "$tag" = none ] || [ "$helpers" -gt 0 ] || fail "no helper connection with ${most[*]}"
  said=$(python3 "$here/vouch_trace_check.py" "$work/trace-$tag" file.bin.temp 2>&1) \
    || fail "$tag: $said"
  echo "$tag: $said"
done
