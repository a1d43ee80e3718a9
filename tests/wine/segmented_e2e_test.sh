#!/usr/bin/env bash
# The real exe under Wine downloads from a server that holds each connection
# to 512 KiB/s, the case where several connections pay: the status line stays
# sane throughout, a pause stops the download and continuing resumes it, the
# file arrives byte for byte, and nginx's log shows ranged requests of the
# download that ran at the same time.
#   segmented_e2e_test.sh SETUP_TEST_EXE ROBOT_EXE WORK_DIR BASE_URL MARKER_EXE TRUST_ROOT_EXE
# Screenshots go to WORK_DIR/*.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/wine/e2e-common.sh
. "$here/e2e-common.sh"

catalogue=$work/catalogue
rm -rf "$work"
mkdir -p "$catalogue/www/downloader" "$catalogue/www/files"
# 96 s over one connection, several seconds over the most connections one
# download opens: long enough for the pause to come in the middle.
name="Segment Demo.bin"
total=$((48 * 1024 * 1024))
served="$catalogue/www/files/$name"
head -c "$total" /dev/urandom >"$served"
printf '%s\r\n' "$base/slow/files/$name" >"$catalogue/www/downloader/id2url.php"
printf 'Segment Demo 1.0' >"$catalogue/www/downloader/id2name.php"
VRBOLAN_SLOW_RATE=512k VRBOLAN_NGINX_PORT=$port "$here/../nginx/nginx-env.sh" up "$catalogue"
trap '"$here/../nginx/nginx-env.sh" down "$catalogue"' EXIT

folder="$home/prefix/drive_c/Segmenty"
rm -rf "$folder" && mkdir -p "$folder"
set_value() { "$here/wine-run.sh" reg add 'HKCU\Software\Vrbolan' /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1; }
set_value DownloadDir 'C:\Segmenty'
set_value InstallTool 0
set_value DefaultAction 1  # save: nothing is started at the end

shot() { import -window root "$work/$1.png"; }
status_text() { bot text "$title" VrbolanLabel 1 | tr -d '\r'; }

# "staženo X z Y" of a status line as "X Y" in bytes, to the hundredths the
# line shows; the separators are the locale's, so only the digits count.
bytes() {  # NUMBER UNIT
  local hundredths=${1//[^0-9]/} scale
  case "$2" in Bajtů) scale=1 ;; KB) scale=1024 ;; MB) scale=1048576 ;; GB) scale=1073741824 ;; esac
  echo $((10#$hundredths * scale / 100))
}
amounts() {  # TEXT
  local re='staženo ([0-9][^ A-Za-z]*) ?(Bajtů|KB|MB|GB) z ([0-9][^ A-Za-z]*) ?(Bajtů|KB|MB|GB)'
  [[ $1 =~ $re ]] || return 1
  echo "$(bytes "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}") $(bytes "${BASH_REMATCH[3]}" "${BASH_REMATCH[4]}")"
}
# Every line that tells an amount tells it of the whole file, never more
# than the whole and never less than before: the bytes of all connections
# together, each counted once.
shown=0
check_status() {  # TEXT
  local got now of
  case "$1" in *staženo*) ;; *) return 0 ;; esac
  got=$(amounts "$1") || fail "no \"staženo X z Y\" in the status line: $1"
  read -r now of <<<"$got"
  [ "$of" = "$total" ] || fail "the status line's total is $of bytes, not $total: $1"
  [ "$now" -le "$of" ] || fail "the status line shows more than the total: $1"
  [ "$now" -ge "$shown" ] || fail "the status line went back from $shown bytes: $1"
  shown=$now
}

echo "-- the download starts"
cp "$exe" "$work/setup_12345.exe"
"$here/wine-run.sh" "$work/setup_12345.exe" >"$work/setup_12345.exe.log" 2>&1 &
program=$!
bot wait "$dialog" 30 || fail "no dialog"
bot click "$dialog" "OK"
bot wait "$title" 30 || fail "no main window"

continued=""
pause_and_continue() {
  echo "-- paused at $shown of $total bytes, then continued"
  shot downloading
  bot click "$title" "Pauza" || fail "no pause button"
  is_paused() { [ "$(caption_of_pause)" = "Pokračuj" ]; }
  wait_until 3 is_paused || fail "the pause button did not pause"
  sleep 0.5
  local text content
  text=$(status_text)
  case "$text" in "PAUZA: "*) ;; *) fail "paused status line: $text" ;; esac
  check_status "$text"
  content=$(md5sum <"$folder/$name.temp")
  shot paused
  sleep 1
  [ "$(md5sum <"$folder/$name.temp")" = "$content" ] || fail "the partial file changes while paused"
  [ "$(amounts "$(status_text)")" = "$(amounts "$text")" ] \
    || fail "the amount moves while paused: $text, then $(status_text)"
  continued=$(date +%s.%N)
  bot click "$title" "Pokračuj" || fail "no continue button"
  is_running() { [ "$(caption_of_pause)" = "Pauza" ]; }
  wait_until 3 is_running || fail "the continue button did not continue"
}

# The status line while the file arrives, until it has its final name; the
# pause comes once a quarter has arrived. A hang ends the wait, not speed.
in_between=0
for _ in $(seq 1 600); do
  [ ! -e "$folder/$name" ] || break
  kill -0 "$program" 2>/dev/null || fail "the program ended before the file was complete"
  check_status "$(status_text)"
  [ "$shown" -eq 0 ] || [ "$shown" -ge "$total" ] || in_between=$((in_between + 1))
  [ -n "$continued" ] || [ "$shown" -lt $((total / 4)) ] || pause_and_continue
  sleep 0.2
done
[ -e "$folder/$name" ] || fail "the file was not complete after two minutes ($shown bytes shown)"
[ -n "$continued" ] || fail "the download ended before a quarter of it could be seen and paused"
[ "$in_between" -ge 3 ] || fail "the status line showed the download under way only $in_between times"

echo "-- complete: announced, closed, byte for byte"
bot balloon 'byl stažen do C:\Segmenty\' 30 || fail "no balloon announces the file"
shot finished
for _ in $(seq 1 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$program" 2>/dev/null || fail "the program did not close itself"
wait "$program" || fail "the program ended with exit code $?"
cmp -s "$folder/$name" "$served" || fail "the downloaded file differs from the served one"
[ "$(ls -A "$folder")" = "$name" ] || fail "beside the file: $(ls -A "$folder" | tr '\n' '|')"

echo "-- nginx's log: the download's requests"
report=$(python3 "$here/../nginx/requests_in_flight.py" "$catalogue/access.log" "/slow/files/$name")
echo "$report"
read -r _ requests _ peak _ helpers <<<"$(head -1 <<<"$report")"
# The pause ended every connection of the download, and after it the
# download goes on where it was, not from the start.
later() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
resumed=0
while read -r _ start end range status; do
  if ! later "$start" "$continued"; then
    ! later "$end" "$continued" || fail "a request begun before continuing ran on through the pause: $range"
    continue
  fi
  case "$range" in
    bytes=0-* | -) fail "a request after continuing starts at 0: $range" ;;
    bytes=[1-9]*-*) resumed=$((resumed + 1)) ;;
    *) fail "a request after continuing asks an odd range: $range" ;;
  esac
  [ "$status" = 206 ] || fail "a request after continuing was answered $status"
done < <(tail -n +2 <<<"$report")
[ "$resumed" -ge 1 ] || fail "no request continued the download after the pause"
[ "$peak" -le 16 ] || fail "$peak requests ran at once, more than 16"
[ "$helpers" -ge 1 ] && [ "$peak" -ge 2 ] \
  || fail "no two connections ran at once: $requests requests, at most $peak at a time, $helpers closed ranges beside another"

echo "segmented end to end: passed; screenshots in $work"
