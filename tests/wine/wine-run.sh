#!/usr/bin/env bash
# Runs one Windows program of the build under Wine in the environment that
# wine-env.sh prepared (VRBOLAN_WINE_HOME names it). Extra Unix environment
# for the program may be given as NAME=VALUE arguments before the program.
set -euo pipefail
home=${VRBOLAN_WINE_HOME:?VRBOLAN_WINE_HOME names the folder of wine-env.sh}
[ -f "$home/env" ] || { echo "the Wine environment is not up: run wine-env.sh up $home" >&2; exit 1; }
# shellcheck disable=SC1091
. "$home/env"
export DISPLAY WINEPREFIX=$home/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=${LANG:-C.UTF-8} LOCPATH=$home/locale
while [[ $# -gt 0 && $1 == *=* && $1 != */* ]]; do export "${1?}"; shift; done
# Wine may start its services from this program; they would inherit our
# standard output and keep the caller's pipe open long after the program
# ends. So the program writes to a file, which we pass on afterwards.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Now and then Wine's launcher fails to start a program at all: start.exe
# says so and "ShellExecuteEx failed: Internal error." (seen about once in
# thirty runs of the proxy test, at a different step each time). When that
# is all there is, the program never ran, so it is started again, twice at
# most.
never_ran() {
  [ "$(tr -d '\r' <"$log")" = "Application could not be started, or no application associated with the specified file.
ShellExecuteEx failed: Internal error." ]
}
for attempt in 1 2 3; do
  status=0
  wine "$@" </dev/null >"$log" 2>&1 || status=$?
  [ "$status" != 0 ] && never_ran && [ "$attempt" -lt 3 ] || break
  echo "wine-run.sh: Wine did not start $1 (ShellExecuteEx failed), again" >&2
done
cat "$log"
exit "$status"
