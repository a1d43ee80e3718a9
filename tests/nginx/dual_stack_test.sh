#!/usr/bin/env bash
# httpget and vrbolan-get against a name whose first address is silent, as
# on a network that hands out IPv6 without a working route: the name lists
# ::1, where a listener with a full accept queue drops every connection
# unanswered, before 127.0.0.1, where nginx serves on the same port. Both
# tools must download over the second address while the first stays silent
# (a tool that waits for the first one to time out fails with "neodpovídá").
# The name lives in the /etc/hosts of a private mount namespace: root only.
#   dual_stack_test.sh TOOLS_DIR NGINX_HOME [WINE_RUN]
# With WINE_RUN (tests/wine/wine-run.sh) the tools are the Windows builds,
# whose Winsock asks the same resolver.
set -euo pipefail
tools=$1
nginx=$2
wine_run=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "SKIPPED: a private mount namespace needs root"; exit 77; }
# shellcheck source=loopback-runner.sh
. "$here/loopback-runner.sh"
port=$(cat "$nginx/port")
name=vrbolan-dual-stack.test
work=$(mktemp -d)
trap 'stop_runner "$work/silent"; rm -rf "$work"' EXIT
mkdir -p "$work/silent" "$work/out"
printf '::1 %s\n127.0.0.1 %s\n' "$name" "$name" >"$work/hosts"
path() { if [ -n "$wine_run" ]; then echo "Z:$1" | tr / '\\'; else echo "$1"; fi; }
# COMMAND...: runs it where $name is known.
in_namespace() { unshare -m sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$work/hosts" "$@"; }

# Silent for longer than both tools' runs may take, even when each waited
# out the connect's time-out of 20 s, and no longer: a tool that gets
# through only once the address refuses fails below.
start_runner "$work/silent" 10m python3 "$here/silent_listener.py" ::1 "$port" "$work/silent/ready" 120
if ! await_file "$work/silent/ready" "$(cat "$work/silent/runner.pid")"; then
  status=0
  wait "$(cat "$work/silent/runner.pid")" || status=$?
  [ "$status" != 77 ] || { echo "SKIPPED: $(cat "$work/silent/out")"; exit 77; }
  fail "the silent listener did not start: $(cat "$work/silent/out")"
fi
order=$(in_namespace getent ahosts "$name" | awk '$2 == "STREAM" { printf "%s ", $1 }')
[ "$order" = "::1 127.0.0.1 " ] || fail "the resolver gives $name as '$order', not the silent ::1 first"

# NAME ARGS...: runs the tool in the namespace; what it printed in $work/said, exit code in $status.
run() {
  local tool=$tools/$1
  shift
  status=0
  if [ -n "$wine_run" ]; then
    in_namespace "$wine_run" "$tool.exe" "$@" >"$work/said" 2>&1 || status=$?
  else
    in_namespace "$tool" "$@" >"$work/said" 2>&1 || status=$?
  fi
  kill -0 "$(cat "$work/silent/runner.pid")" 2>/dev/null \
    || fail "$1 got through only after the silent address had stopped listening: $(cat "$work/said")"
}

url="http://$name:$port/100k.bin"
started=$(date +%s%N)
run httpget --head "$url"
[ "$status" = 0 ] && [ "$(tr -d '\r' <"$work/said")" = 102400 ] \
  || fail "httpget --head $url exited $status: $(cat "$work/said")"
echo "httpget: the size over the second address after $((($(date +%s%N) - started) / 1000000)) ms"

started=$(date +%s%N)
run vrbolan-get --no-retry "$url" "$(path "$work/out")"
[ "$status" = 0 ] || fail "vrbolan-get $url exited $status: $(cat "$work/said")"
cmp -s "$work/out/100k.bin" "$nginx/www/100k.bin" || fail "the download over the second address differs"
echo "vrbolan-get: the file over the second address after $((($(date +%s%N) - started) / 1000000)) ms"
