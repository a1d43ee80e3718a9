#!/usr/bin/env bash
# tinyproxy as the proxy of the tests, on 127.0.0.1 with a free port; it
# logs every request and tunnel to HOME/log.
#   proxy-env.sh up HOME [USER:PASSWORD]   start it (asking for that login), write HOME/port
#   proxy-env.sh down HOME                  stop it
# The proxy stops by itself after an hour in any case.
set -euo pipefail
action=$1
home=$2
login=${3:-}

stop() {
  if [ -f "$home/runner.pid" ]; then
    kill -- "-$(cat "$home/runner.pid")" 2>/dev/null || true
    rm -f "$home/runner.pid" "$home/port"
  fi
}

case "$action" in
up)
  stop
  mkdir -p "$home"
  port=""
  for _ in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
  done
  [ -n "$port" ] || { echo "no free port" >&2; exit 1; }
  {
    echo "Port $port"
    echo "Listen 127.0.0.1"
    echo "Allow 127.0.0.1"
    echo "Timeout 60"
    echo "MaxClients 20"
    echo "LogLevel Connect"
    echo "LogFile \"$home/log\""
    echo "PidFile \"$home/tinyproxy.pid\""
    [ "$(id -u)" != 0 ] || echo "User $(id -un)"
    [ -z "$login" ] || echo "BasicAuth ${login%%:*} ${login#*:}"
  } >"$home/tinyproxy.conf"
  : >"$home/log"
  setsid timeout 1h tinyproxy -d -c "$home/tinyproxy.conf" </dev/null >"$home/out" 2>&1 &
  echo $! >"$home/runner.pid"
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port" >"$home/port"
      exit 0
    fi
    sleep 0.05
  done
  echo "tinyproxy did not start:" >&2
  cat "$home/out" "$home/log" >&2 2>/dev/null || true
  stop
  exit 1
  ;;
down)
  stop
  ;;
*)
  echo "usage: $0 up|down HOME [USER:PASSWORD]" >&2
  exit 2
  ;;
esac
