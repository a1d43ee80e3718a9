# Sourced by the start scripts of the tests' servers: free loopback ports,
# and a server run as a process group of its own under HOME, which stops by
# itself after a while in any case.

# PORT: whether something accepts connections on it.
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# [COUNT]: prints the first of COUNT free ports in a row (default 1), below
# the range the system hands out to the ends of outgoing connections, where
# a port that nobody listens on may still be taken by one while the tests
# connect in parallel.
free_ports() {
  local count=${1:-1} candidate p taken ephemeral
  ephemeral=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  for _ in $(seq 1 20); do
    candidate=$((10000 + RANDOM % (ephemeral - 10000 - count)))
    taken=""
    for p in $(seq "$candidate" $((candidate + count - 1))); do
      if listening "$p"; then taken=1; break; fi
    done
    [ -n "$taken" ] || { echo "$candidate"; return 0; }
  done
  echo "no free port" >&2
  return 1
}

# FILE PID: waits until FILE has content, or until the process PID has ended
# (false then, unless the file came at its end): a wait bound by the server
# that writes the file, not by the clock.
await_file() {
  while [ ! -s "$1" ]; do
    kill -0 "$2" 2>/dev/null || { [ -s "$1" ]; return; }
    sleep 0.05
  done
}

# HOME LIMIT COMMAND...: starts COMMAND for at most LIMIT (timeout's format),
# its output in HOME/out, its process group in HOME/runner.pid.
start_runner() {
  local home=$1 limit=$2
  shift 2
  setsid timeout "$limit" "$@" </dev/null >"$home/out" 2>&1 &
  echo $! >"$home/runner.pid"
}

# HOME: stops what start_runner started there.
stop_runner() {
  if [ -f "$1/runner.pid" ]; then
    kill -- "-$(cat "$1/runner.pid")" 2>/dev/null || true
    rm -f "$1/runner.pid" "$1/port"
  fi
}
