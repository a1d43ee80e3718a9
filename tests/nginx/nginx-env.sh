#!/usr/bin/env bash
# nginx as a real file server for the tests, on 127.0.0.1 with a free port
# (or VRBOLAN_NGINX_PORT) for http and the seven ports after it for TLS (see
# nginx.conf.in); the test CA is HOME/pki/ca.pem.
#   nginx-env.sh up HOME     write the files, start nginx, write HOME/port
#   nginx-env.sh down HOME   stop it
# nginx stops by itself after two hours in any case.
set -euo pipefail
action=$1
home=$2
here=$(cd "$(dirname "$0")" && pwd)
slow_rate=${VRBOLAN_SLOW_RATE:-2m}

# shellcheck source=loopback-runner.sh
. "$here/loopback-runner.sh"
stop() { stop_runner "$home"; }

case "$action" in
up)
  stop
  mkdir -p "$home/www" "$home/tmp"
  # Test files with content that shows a misplaced byte: each 8-byte group
  # holds its own offset.
  if [ ! -f "$home/www/10m.bin" ]; then
    python3 -c "
import sys, struct
with open(sys.argv[1], 'wb') as f:
    f.write(b''.join(struct.pack('>Q', i) for i in range(0, 10*1024*1024, 8)))
" "$home/www/10m.bin"
  fi
  head -c 102400 "$home/www/10m.bin" >"$home/www/100k.bin"
  printf 'hello from nginx\n' >"$home/www/hello.txt"
  "$here/make-certs.sh" "$home/pki"
  port=${VRBOLAN_NGINX_PORT:-$(free_ports 8)}
  # Started by root, nginx would hand its workers to an unprivileged user who
  # may not pass a private folder above the checkout (root's home is 0700).
  # The workers serve as whoever starts nginx, so the files are always
  # reachable and no folder outside the checkout needs other permissions.
  user_line=""
  [ "$(id -u)" != 0 ] || user_line="user $(id -un) $(id -gn);"
  sed -e "s|@PREFIX@|$home|g" -e "s|@PORT@|$port|g" \
    $(for i in 1 2 3 4 5 6 7; do printf ' -e s|@PORT%s@|%s|g' $i $((port + i)); done) \
    -e "s|@SLOW_RATE@|$slow_rate|g" \
    -e "s|@USER@|$user_line|" "$here/nginx.conf.in" >"$home/nginx.conf"
  : >"$home/access.log"
  : >"$home/error.log"  # a failed bind of an earlier run is not this one's
  start_runner "$home" 2h nginx -p "$home" -c "$home/nginx.conf"
  for _ in $(seq 1 100); do
    if listening "$port"; then
      # Our nginx, not another server that holds the port already.
      if grep -q "bind() .* failed" "$home/error.log" 2>/dev/null; then break; fi
      echo "$port" >"$home/port"
      exit 0
    fi
    sleep 0.05
  done
  echo "nginx did not start:" >&2
  cat "$home/out" "$home/error.log" >&2 2>/dev/null || true
  stop
  exit 1
  ;;
down)
  stop
  ;;
*)
  echo "usage: $0 up|down HOME" >&2
  exit 2
  ;;
esac
