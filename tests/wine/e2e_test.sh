#!/usr/bin/env bash
# The real exe end to end under Wine, driven by the robot, against a demo
# catalogue on the test build's fixed loopback address.
#   e2e_test.sh SETUP_TEST_EXE ROBOT_EXE WORK_DIR BASE_URL
# Screenshots go to WORK_DIR/*.png.
set -euo pipefail
exe=$1
robot=$2
work=$3
base=$4
here=$(cd "$(dirname "$0")" && pwd)
home=${VRBOLAN_WINE_HOME:?}
# shellcheck disable=SC1091
. "$home/env"
export DISPLAY
port=${base##*:}
title="Vrbolan dowload akcelerátor"
docs="$home/prefix/drive_c/users/$(whoami)/Documents"
fail() { echo "FAIL: $*" >&2; exit 1; }
bot() { "$here/wine-run.sh" "$robot" "$@"; }

catalogue=$work/catalogue
rm -rf "$work"
mkdir -p "$catalogue/www/downloader" "$catalogue/www/files"
chmod 755 "$work" "$catalogue" "$catalogue/www"  # nginx workers run as nobody
head -c $((24 * 1024 * 1024)) /dev/urandom >"$catalogue/www/files/Demo App.bin"
printf '%s\r\n' "$base/slow/files/Demo App.bin" >"$catalogue/www/downloader/id2url.php"
printf 'Demo App 1.0' >"$catalogue/www/downloader/id2name.php"
VRBOLAN_SLOW_RATE=1m VRBOLAN_NGINX_PORT=$port "$here/../nginx/nginx-env.sh" up "$catalogue"
trap '"$here/../nginx/nginx-env.sh" down "$catalogue"' EXIT
rm -f "$docs/Demo App.bin.temp" "$docs/Demo App.bin"

start() {  # start the program as $1 in the background; its pid in $program
  cp "$exe" "$work/$1"
  "$here/wine-run.sh" "$work/$1" >"$work/$1.log" 2>&1 &
  program=$!
}

ends_within() {  # waits up to $1 s for the started program to end
  for _ in $(seq 1 $(($1 * 10))); do
    kill -0 "$program" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

size() { stat -c %s "$docs/Demo App.bin.temp" 2>/dev/null || echo 0; }

echo "-- first start: lookups, download, close"
start setup_12345.exe
bot wait "$title" 30 || fail "the main window did not appear"
sleep 2
first=$(size)
sleep 1.5
second=$(size)
[ "$first" -gt 0 ] && [ "$second" -gt "$first" ] || fail "the partial file does not grow ($first, $second)"
status=$(bot text "$title" VrbolanLabel 1 | tr -d '\r')
case "$status" in "Odhad stažení "*) ;; *) fail "status line: $status" ;; esac
[ "$(bot text "$title" VrbolanLabel 0 | tr -d '\r')" = " Demo App 1.0" ] || fail "name label"
import -window root "$work/running.png"
bot close "$title"
ends_within 10 || fail "the program did not end within 10 s of closing its window"
wait "$program" || fail "the program ended with exit code $?"
kept=$(size)
[ "$kept" -ge "$second" ] || fail "the partial file was not kept"

echo "-- second start resumes"
start setup_12345.exe
bot wait "$title" 30 || fail "the main window did not appear again"
sleep 1
bot click "$title" "Pauza" || fail "no pause button"
sleep 0.5
bot controls "$title" | tr -d '\r' | grep -q '^Button|[0-9]*|Pokračuj$' || fail "pause button caption"
import -window root "$work/paused.png"
bot click "$title" "Zrušit"
ends_within 10 || fail "cancel did not end the program"
# nginx logs a request when it has ended.
grep -q "GET /slow/files/Demo App.bin bytes=$kept- 206" "$catalogue/access.log" \
  || fail "no request resumed at $kept"

echo "-- a name without an identifier"
start setup.exe
bot box "Nepodařilo se získat adresu pro stažení" 1 || fail "no address message"
ends_within 10 || fail "the program did not end after the message"
echo "end to end: all scenarios passed; screenshots in $work"
