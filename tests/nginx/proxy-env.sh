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
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=loopback-runner.sh
. "$here/loopback-runner.sh"
stop() { stop_runner "$home"; }

case "$action" in
up)
  stop
  mkdir -p "$home"
  port=$(free_ports)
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
  start_runner "$home" 1h tinyproxy -d -c "$home/tinyproxy.conf"
  for _ in $(seq 1 100); do
    if listening "$port"; then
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
