# Sourced by the scripts that run vrbolan-get against the tests' fault
# server ($server): fail, start_fault_server, and every server started
# stops when the script ends. A script that runs the programs under Wine
# defines run and path before it sources this.
# shellcheck source=../nginx/loopback-runner.sh
. "$(dirname "${BASH_SOURCE[0]}")/../nginx/loopback-runner.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
declare -F run >/dev/null || run() { "$@"; }
declare -F path >/dev/null || path() { echo "$1"; }

servers=()
stop_servers() {
  for dir in "${servers[@]}"; do touch "$dir/done"; done
  wait
}
trap stop_servers EXIT

# DIR FILE MODE...: serves FILE from a fault server that keeps its port,
# log and stop mark in DIR; its port in $port.
start_fault_server() {
  local dir=$1 file=$2
  shift 2
  mkdir -p "$dir"
  servers+=("$dir")
  run "$server" "$(path "$file")" "$(path "$dir")" "$@" >"$dir/server.out" 2>&1 &
  await_file "$dir/port" $! || fail "the fault server did not start: $(cat "$dir/server.out")"
  port=$(tr -d '\r\n' <"$dir/port")
}
