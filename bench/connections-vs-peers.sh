#!/usr/bin/env bash
# vrbolan-get at its defaults (the count of connections chosen as it goes)
# against aria2c -x8, aria2c -x16 and axel -n 8 on servers that limit each
# connection, and against itself on one connection where more cannot help.
# Interleaved rounds; prints every round as it ends, then each scenario's
# rounds and medians and how they stand against the accelerator's goals.
# Asserts nothing.
#   bench/connections-vs-peers.sh [ROUNDS] [SCENARIO...]
# Scenarios (default: all), from nginx with limit_rate per connection:
#   r4m-64          64 MiB at 4 MiB/s (nginx sends half a second's worth
#                   every half second, the first at once)
#   even4m-64       the same from a server that paces evenly
#   r4m-256         256 MiB at 4 MiB/s
#   r4m-200         200 MiB at 4 MiB/s
#   r1m-32          32 MiB at 1 MiB/s (a second's worth every second)
#   r512k-16        16 MiB at 512 KiB/s
#   line-r4m-64     64 MiB at 4 MiB/s behind a 10 MB/s line
#   line-free-64    64 MiB without a limit behind the 10 MB/s line, which one
#                   connection fills
#   deep-r4m-64     64 MiB at 4 MiB/s behind the line with a deep queue (a
#                   1 MB burst, 400 ms of queue), as many home lines have
#   free-1024       1 GiB from loopback without a limit
# The line runs between two network namespaces that the script makes, with
# a veth pair and tbf on the server's side (its queue set for each
# scenario); that needs root. The namespaces
# go at exit, with the servers.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
shift || true
all=(r4m-64 even4m-64 r4m-256 r4m-200 r1m-32 r512k-16 line-r4m-64 line-free-64 deep-r4m-64
  free-1024)
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=("${all[@]}")

# SCENARIO: "location size-MiB line tools...", the line "no" (loopback),
# "line" or "deep"
describe() {
  local peers="default aria2-x8 aria2-x16 axel-8"
  case "$1" in
    r4m-64) echo "r4m 64 no $peers" ;;
    even4m-64) echo "even4m 64 no $peers" ;;
    r4m-256) echo "r4m 256 no $peers" ;;
    r4m-200) echo "r4m 200 no $peers" ;;
    r1m-32) echo "r1m 32 no $peers" ;;
    r512k-16) echo "r512k 16 no $peers" ;;
    line-r4m-64) echo "r4m 64 line $peers" ;;
    line-free-64) echo "free 64 line default one aria2-x8" ;;
    deep-r4m-64) echo "r4m 64 deep $peers" ;;
    free-1024) echo "free 1024 no default one" ;;
    *) echo "unknown scenario $1" >&2; return 1 ;;
  esac
}
for s in "${scenarios[@]}"; do describe "$s" >/dev/null; done

[ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target vrbolan-get >/dev/null
for tool in nginx aria2c axel python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: ./run install" >&2; exit 1; }
done
line_needed=""
for s in "${scenarios[@]}"; do
  [ "$(describe "$s" | cut -d' ' -f3)" = no ] || line_needed=1
done
if [ -n "$line_needed" ] && [ "$(id -u)" != 0 ]; then
  echo "the 10 MB/s line needs root (network namespaces and tc)" >&2
  exit 1
fi

# shellcheck source=tests/nginx/loopback-runner.sh
. tests/nginx/loopback-runner.sh
home=$(mktemp -d /tmp/vrbolan-bench.XXXXXX)
out=$(mktemp -d /tmp/vrbolan-bench-out.XXXXXX)
ns_server=vrbolan-srv-$$
ns_client=vrbolan-cli-$$
line_prefix=10.203.$(($$ % 250)).
cleanup() {
  stop_runner "$home/loopback"
  stop_runner "$home/line"
  ip netns del "$ns_server" 2>/dev/null || true
  ip netns del "$ns_client" 2>/dev/null || true
  rm -rf "$home" "$out"
}
trap cleanup EXIT

# HOME ADDRESS PORT: an nginx that serves HOME/../www on ADDRESS:PORT, each
# location with its limit per connection, and logs when each request ended
# and how long it ran.
write_conf() {
  local dir=$1 address=$2 port=$3 user_line=""
  [ "$(id -u)" != 0 ] || user_line="user $(id -un) $(id -gn);"
  mkdir -p "$dir/tmp"
  : >"$dir/access.log"
  cat >"$dir/nginx.conf" <<EOF
daemon off;
$user_line
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 512; }
http {
    log_format requests '\$request_method \$uri \$http_range \$status \$connection \$connection_requests \$server_port \$msec \$request_time';
    access_log $dir/access.log requests;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    sendfile on;
    keepalive_requests 1000;
    default_type application/octet-stream;
    server {
        listen $address:$port;
        location /r4m/ { alias $home/www/; limit_rate 4m; }
        location /r1m/ { alias $home/www/; limit_rate 1m; }
        location /r512k/ { alias $home/www/; limit_rate 512k; }
        # Small buffers without sendfile: each connection's bytes come
        # evenly, 128 KiB at a time, instead of a burst per half second.
        location /even4m/ { alias $home/www/; limit_rate 4m; sendfile off; output_buffers 2 64k; }
        location /free/ { alias $home/www/; }
    }
}
EOF
}

# DIR ADDRESS PORT [PREFIX...]: starts the nginx of write_conf, waits for it.
start_nginx() {
  local dir=$1 address=$2 port=$3
  shift 3
  write_conf "$dir" "$address" "$port"
  start_runner "$dir" 2h "$@" nginx -p "$dir" -c "$dir/nginx.conf"
  for _ in $(seq 1 100); do
    if "$@" bash -c "(exec 3<>/dev/tcp/$address/$port) 2>/dev/null"; then return 0; fi
    sleep 0.05
  done
  echo "nginx did not start:" >&2
  cat "$dir/out" "$dir/error.log" >&2 2>/dev/null || true
  exit 1
}

mkdir -p "$home/www" "$home/loopback" "$home/line"
for s in "${scenarios[@]}"; do
  mib=$(describe "$s" | cut -d' ' -f2)
  [ -f "$home/www/s$mib.bin" ] || head -c $((mib * 1024 * 1024)) /dev/urandom >"$home/www/s$mib.bin"
done
loopback_port=$(free_ports 1)
start_nginx "$home/loopback" 127.0.0.1 "$loopback_port"
if [ -n "$line_needed" ]; then
  ip netns add "$ns_server"
  ip netns add "$ns_client"
  ip link add "vbs$$" type veth peer name "vbc$$"
  ip link set "vbs$$" netns "$ns_server"
  ip link set "vbc$$" netns "$ns_client"
  ip -n "$ns_server" addr add "${line_prefix}1/24" dev "vbs$$"
  ip -n "$ns_client" addr add "${line_prefix}2/24" dev "vbc$$"
  for ns in "$ns_server" "$ns_client"; do ip -n "$ns" link set lo up; done
  ip -n "$ns_server" link set "vbs$$" up
  ip -n "$ns_client" link set "vbc$$" up
  start_nginx "$home/line" "${line_prefix}1" 8080 ip netns exec "$ns_server"
fi

# KIND: 10 MB/s from the server to the client, with a short queue ("line")
# or a deep one ("deep").
set_queue() {
  local burst=256kb latency=50ms
  [ "$1" = line ] || burst=1mb latency=400ms
  ip netns exec "$ns_server" tc qdisc replace dev "vbs$$" root tbf rate 80mbit burst $burst \
    latency $latency
}

# One round of one tool: prints it and keeps "SCENARIO TOOL ROUND wall peak MiB".
measure() {
  local scenario=$1 tool=$2 round=$3 location mib line name url dir since until wall peak
  read -r location mib line _ <<<"$(describe "$scenario")"
  name=s$mib.bin
  local run=()
  if [ "$line" != no ]; then
    set_queue "$line"
    url="http://${line_prefix}1:8080/$location/$name" dir=$home/line
    run=(ip netns exec "$ns_client")
  else
    url="http://127.0.0.1:$loopback_port/$location/$name" dir=$home/loopback
  fi
  case "$tool" in
    default) run+=(build/native/tools/vrbolan-get "$url" "$out") ;;
    one) run+=(build/native/tools/vrbolan-get --connections 1 "$url" "$out") ;;
    aria2-x8 | aria2-x16)
      local n=${tool#aria2-x}
      run+=(aria2c "-x$n" "-s$n" -k1M --file-allocation=none --allow-overwrite=true -q
        -d "$out" -o "$name" "$url")
      ;;
    axel-8) run+=(axel -q -n 8 -o "$out/$name" "$url") ;;
  esac
  rm -f "$out/$name" "$out/$name".*
  sync  # the last round's file goes to disk now, not during this one
  since=$(date +%s.%N)
  "${run[@]}" >/dev/null 2>"$out/stderr" || { cat "$out/stderr" >&2; echo "failed: ${run[*]}" >&2; exit 1; }
  until=$(date +%s.%N)
  cmp -s "$out/$name" "$home/www/$name" || { echo "wrong download from: ${run[*]}" >&2; exit 1; }
  wall=$(awk -v a="$since" -v b="$until" 'BEGIN { printf "%.3f", b - a }')
  # nginx logs a request once it has answered it; wait for the last line.
  sleep 0.2
  peak=$(python3 tests/nginx/requests_in_flight.py "$dir/access.log" "/$location/$name" \
    "$since" "$until" | awk 'NR == 1 { print $4 }')
  # vrbolan-get says each change of its count on stderr ("Spojení: K"): the
  # most it held, beside nginx's count of requests, which a request cut
  # short but still being sent into its socket keeps in the log a while.
  local own=""
  case "$tool" in
    default | one)
      # On one connection it never changes, and grep finds nothing.
      own=$({ grep -ao 'Spojení: [0-9]*' "$out/stderr" || true; } | awk '{ print $2 }' | sort -n |
        tail -1)
      own=", at most ${own:-1} connections"
      ;;
  esac
  printf '%-13s %-10s round %d: %7.3f s %8.2f MB/s  %2d at once%s\n' "$scenario" "$tool" "$round" \
    "$wall" "$(awk -v w="$wall" -v m="$mib" 'BEGIN { print m * 1.048576 / w }')" "$peak" "$own"
  echo "$scenario $tool $round $wall $peak $mib" >>"$out/runs"
}

# Each round starts with the next tool, so none always runs first or after
# the same one.
for scenario in "${scenarios[@]}"; do
  read -r _ _ _ tools <<<"$(describe "$scenario")"
  read -r -a tools <<<"$tools"
  for round in $(seq 1 "$rounds"); do
    for i in "${!tools[@]}"; do
      measure "$scenario" "${tools[$(((round + i) % ${#tools[@]}))]}" "$round"
    done
  done
done
echo
python3 bench/summarize_connections.py <"$out/runs"
