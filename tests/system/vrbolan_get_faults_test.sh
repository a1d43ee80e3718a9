#!/usr/bin/env bash
# vrbolan-get against a server that ends the connection at twenty random
# places of a 64 MiB file: one invocation completes it, byte for byte, every
# resumed request naming the file's version; its log (standard error to a
# file) says why it waits, once per wait, also for a wait of 12 s that a
# busy server asks for. Natively also: Ctrl+C (SIGINT) and
# SIGTERM end a run whose size query the server never answers.
#   vrbolan_get_faults_test.sh VRBOLAN_GET FAULT_SERVER WORK [WINE_RUN]
# With WINE_RUN (tests/wine/wine-run.sh) both programs are Windows programs
# run under Wine and get Windows paths.
set -euo pipefail
tool=$1
server=$2
work=$3
wine_run=${4:-}
path() { if [ -n "$wine_run" ]; then echo "Z:$1" | tr / '\\'; else echo "$1"; fi; }
run() { if [ -n "$wine_run" ]; then "$wine_run" "$@"; else "$@"; fi; }
# shellcheck source=fault-server-runner.sh
. "$(dirname "$0")/fault-server-runner.sh"

served=$work/file.bin

rm -rf "$work"
mkdir -p "$work/out"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$work/file.bin"

start_fault_server "$work/cuts" "$served" cuts 20 7
status=0
run "$tool" --connections 1 "http://127.0.0.1:$port/file.bin" "$(path "$work/out")" >"$work/tool.err" 2>&1 || status=$?
[ "$status" = 0 ] || { tail -c 2000 "$work/tool.err" >&2; fail "vrbolan-get exited $status"; }
cmp -s "$work/out/file.bin" "$work/file.bin" || fail "the downloaded file differs"
[ ! -e "$work/out/file.bin.temp" ] || fail "the partial file stayed"
[ ! -e "$work/out/file.bin.temp.rec" ] || fail "the record stayed beside the file"
cuts=$(grep -c ' cut=' "$work/cuts/log" || true)
[ "$cuts" = 20 ] || fail "$cuts cuts instead of 20"
resumed=$(grep -c '^GET from=[1-9][0-9]* if-range="fault-server"' "$work/cuts/log" || true)
[ "$resumed" = 20 ] || fail "$resumed resumed requests with If-Range instead of 20"
grep -q '^Spojení přerušeno, další pokus za 1 s (2. pokus)' "$work/tool.err" \
  || { tail -c 2000 "$work/tool.err" >&2; fail "no wait that says why in the status line"; }
waits=$(grep -c 'další pokus za' "$work/tool.err" || true)
[ "$waits" = 20 ] || { tail -c 2000 "$work/tool.err" >&2; fail "$waits wait lines for 20 waits"; }
repeated=$(tr -d '\r' <"$work/tool.err" | uniq -d)
[ -z "$repeated" ] || fail "lines written twice in a row: $repeated"
echo "vrbolan-get completed 64 MiB through $cuts cuts in one invocation, $waits wait lines in its log"

# The same download started twice: the second run is refused at once and
# says why; the first one ends with the server's file.
served=$work/small.bin
head -c $((6 * 1024 * 1024)) /dev/urandom >"$served"
start_fault_server "$work/twice" "$served" trickle twice
url="http://127.0.0.1:$port/small.bin"
mkdir -p "$work/twice-out"
run "$tool" --connections 1 "$url" "$(path "$work/twice-out")" >"$work/first.err" 2>&1 &
first=$!
for _ in $(seq 1 200); do
  [ -s "$work/twice-out/small.bin.temp" ] && break
  sleep 0.05
done
[ -s "$work/twice-out/small.bin.temp" ] || fail "the first run wrote nothing"
status=0
run "$tool" --connections 1 --no-retry "$url" "$(path "$work/twice-out")" >"$work/second.err" 2>&1 \
  || status=$?
[ "$status" != 0 ] || fail "a second run on the same file succeeded"
grep -q 'Tento soubor už stahuje jiné spuštění programu.' "$work/second.err" \
  || { cat "$work/second.err" >&2; fail "the second run did not say why it was refused"; }
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || { tail -c 2000 "$work/first.err" >&2; fail "the first run exited $status"; }
cmp -s "$work/twice-out/small.bin" "$served" || fail "the first run's file differs"
echo "a second run on the same file was refused and the first one completed"

# A busy server's wait of twelve seconds: its line once in the log, not
# again at every few seconds of it.
start_fault_server "$work/busy" "$served" busy 12
mkdir -p "$work/busy-out"
status=0
run "$tool" --connections 1 "http://127.0.0.1:$port/small.bin" "$(path "$work/busy-out")" \
  >"$work/busy.err" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/busy.err" >&2; fail "vrbolan-get exited $status after a busy answer"; }
cmp -s "$work/busy-out/small.bin" "$served" || fail "the file after the busy answer differs"
grep -q '^GET from=0 if-range=- busy' "$work/busy/log" || fail "the server was not busy: $(cat "$work/busy/log")"
waits=$(grep -c 'další pokus za' "$work/busy.err" || true)
[ "$waits" = 1 ] || { cat "$work/busy.err" >&2; fail "$waits lines for one wait of 12 s"; }
echo "a wait of 12 s is one line in the log"

if [ -z "$wine_run" ]; then
  start_fault_server "$work/silent" "$served" silent
  for signal in INT TERM; do
    mkdir -p "$work/out-$signal"
    "$tool" "http://127.0.0.1:$port/file.bin" "$work/out-$signal" 2>"$work/silent-$signal.err" &
    pid=$!
    while ! grep -q '^HEAD' "$work/silent/log" 2>/dev/null; do
      kill -0 "$pid" 2>/dev/null || fail "vrbolan-get ended before its size query: $(cat "$work/silent-$signal.err")"
      sleep 0.05
    done
    kill -"$signal" "$pid"
    # Until the size query's own time-out (60 s) would have ended the silence:
    # a stop that comes later proves nothing.
    ended=no
    for _ in $(seq 1 600); do
      kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
      sleep 0.1
    done
    [ "$ended" = yes ] || { kill -KILL "$pid"; fail "SIG$signal did not end a silent size query"; }
    status=0
    wait "$pid" || status=$?
    [ "$status" = 3 ] || fail "SIG$signal during a silent size query exited $status, not 3"
    : >"$work/silent/log"
  done
  echo "Ctrl+C and SIGTERM end a silent size query"
fi
