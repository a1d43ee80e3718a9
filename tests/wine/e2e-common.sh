# Sourced by the end-to-end scripts, after `set -euo pipefail` and with
# `here` set to this folder: their first six arguments, the Wine
# environment, the windows' titles, the robot and the failure report.
#   SETUP_TEST_EXE ROBOT_EXE WORK_DIR BASE_URL MARKER_EXE TRUST_ROOT_EXE
# shellcheck shell=bash disable=SC2034
exe=$1
robot=$2
work=$3
base=$4
marker=$5
trust_root=$6
home=${VRBOLAN_WINE_HOME:?}
# shellcheck disable=SC1091
. "$home/env"
export DISPLAY
port=${base##*:}
title="Vrbolan dowload akcelerátor"
dialog="Akce po stažení souboru"
bot() { "$here/wine-run.sh" "$robot" "$@"; }
fail() {
  echo "FAIL: $*" >&2
  # What a person would have seen at that moment.
  import -window root "$work/failure.png" 2>/dev/null || true
  echo "open boxes: $(bot boxes 2>/dev/null | tr -d '\r' | tr '\n' '|')" >&2
  echo "main window: $(bot controls "$title" 2>/dev/null | tr -d '\r' | tr '\n' '|')" >&2
  exit 1
}
caption_of_pause() { bot controls "$title" | tr -d '\r' | grep -o '^Button|[0-9]*|\(Pauza\|Pokračuj\)$' | cut -d'|' -f3; }
wait_until() {  # SECONDS COMMAND...: until the command succeeds
  local tries=$(($1 * 10)); shift
  until "$@"; do
    tries=$((tries - 1)); [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}
