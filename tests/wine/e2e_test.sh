#!/usr/bin/env bash
# The real exe end to end under Wine, driven by the robot, against a demo
# catalogue on the test build's fixed loopback address.
#   e2e_test.sh SETUP_TEST_EXE ROBOT_EXE WORK_DIR BASE_URL MARKER_EXE TRUST_ROOT_EXE PUBLISHER
# Screenshots go to WORK_DIR/*.png. MARKER_EXE stands in for Explorer and the
# toolbar installer and records how it was started. TRUST_ROOT_EXE makes the
# prefix trust the catalogue's test CA, for the download served over https.
# PUBLISHER is the toolbar installer's publisher that the test build names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/wine/e2e-common.sh
. "$here/e2e-common.sh"
publisher=$7
docs="$home/prefix/drive_c/users/$(whoami)/Documents"

catalogue=$work/catalogue
rm -rf "$work"
mkdir -p "$catalogue/www/downloader" "$catalogue/www/files"
# The slow download must not finish while a scenario needs it running, on
# a quick machine or a slow one: nginx sends it at 1 MiB/s at most, so
# 640 MiB take over ten minutes, twice the time the test may run at all
# (its ctest time-out). The checks that want to see it move wait until it
# has. Sparse: it costs no disk.
truncate -s 640M "$catalogue/www/files/Demo App.bin"
printf '%s\r\n' "$base/slow/files/Demo App.bin" >"$catalogue/www/downloader/id2url.php"
printf 'Demo App 1.0' >"$catalogue/www/downloader/id2name.php"
VRBOLAN_SLOW_RATE=1m VRBOLAN_NGINX_PORT=$port "$here/../nginx/nginx-env.sh" up "$catalogue"
trap '"$here/../nginx/nginx-env.sh" down "$catalogue"' EXIT
"$here/wine-run.sh" "$trust_root" "Z:$catalogue/pki/ca.pem" >/dev/null \
  || fail "the prefix does not trust the catalogue's test CA"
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

size() { stat -c %s "${1:-$docs}/Demo App.bin.temp" 2>/dev/null || echo 0; }
# Where the next run may go on: after each part the record lists (several
# connections leave parts apart; the next run takes the largest gap first),
# or at the plain file's size.
resume_points() {
  local ranges
  ranges=$(sed -n 's/^ranges //p' "$docs/Demo App.bin.temp.rec" 2>/dev/null)
  if [ -z "$ranges" ]; then size; return; fi
  for range in $ranges; do echo $((${range#*-} + 1)); done
}

# What a person sees, read from a screenshot of the whole screen: the
# main window's client area starts at ($cx, $cy).
shot() { import -window root "$work/$1.png"; }
color_at() {  # FILE X Y (client coordinates): the pixel as #RRGGBB
  convert "$work/$1.png" -crop "1x1+$((cx + $2))+$((cy + $3))" -depth 8 txt:- \
    | grep -o '#[0-9A-F]\{6\}' | head -1
}
bar_fill() {  # FILE: how many pixels of the progress bar's middle row are filled red
  convert "$work/$1.png" -crop "429x1+$((cx + 31))+$((cy + 110))" -depth 8 txt:- | grep -c '#F13836'
}
ink() {  # FILE X Y W H: pixels in the area that are not the window's yellow
  convert "$work/$1.png" -crop "$4x$5+$((cx + $2))+$((cy + $3))" -depth 8 txt:- \
    | tail -n +2 | grep -vc '#FFE226'
}
status_text() { bot text "$title" VrbolanLabel 1 | tr -d '\r'; }
name_label() { bot text "$title" VrbolanLabel 0 | tr -d '\r'; }
checked() { bot checked "$dialog" "$1" | tr -d '\r'; }
folder_label() { bot text "$dialog" VrbolanLabel 1 | tr -d '\r'; }
setting() {  # the text of a value under HKCU\Software\Vrbolan, or nothing
  "$here/wine-run.sh" reg query 'HKCU\Software\Vrbolan' /v "$1" 2>/dev/null | tr -d '\r' \
    | sed -n "s/^ *$1 *REG_SZ *//p"
}
# The action dialog as it looks: the banner's red band, the white frame of
# the name, the yellow, the folder label's white and the blue save picture,
# at the layout's places scaled by $1 percent.
check_dialog_shot() {
  local shot=$1 scale=$2
  read -r cx cy _ _ < <(bot client "$dialog" | tr -d '\r')
  at() { color_at "$shot" $(($1 * scale / 100)) $(($2 * scale / 100)); }
  [ "$(at 250 10)" = "#F03433" ] || fail "$shot: no red band: $(at 250 10)"
  [ "$(at 50 105)" = "#FFFFFF" ] || fail "$shot: no white name frame: $(at 50 105)"
  [ "$(at 10 150)" = "#FFE226" ] || fail "$shot: no yellow: $(at 10 150)"
  [ "$(at 395 212)" = "#FFFFFF" ] || fail "$shot: no white folder label: $(at 395 212)"
  [ "$(at 318 164)" = "#1E6FD9" ] || fail "$shot: no save picture: $(at 318 164)"
}

echo "-- first start: the action dialog before the window, with its defaults; save chosen"
"$here/wine-run.sh" reg delete 'HKCU\Software\Vrbolan' /f >/dev/null 2>&1 || true
start setup_12345.exe
bot wait "$dialog" 30 || fail "the action dialog did not appear"
bot gone "$title" 0 || fail "the main window appeared before the dialog closed"
[ "$(checked Spustit)" = 1 ] || fail "\"Spustit\" is not selected on a first run"
[ "$(checked "Uložit do složky")" = 0 ] || fail "\"Uložit do složky\" is selected on a first run"
[ "$(checked "Instalovat Seznam lištičku, pomocníka v prohlížeči")" = 1 ] \
  || fail "the toolbar box is not checked"
shown_folder=$(folder_label)
case "$shown_folder" in
  'C:\users\'*'\Documents'|'C:\users\'*'\Documents\') ;;
  *) fail "the folder label shows '$shown_folder', not the Documents folder" ;;
esac
shot dialog
check_dialog_shot dialog 100
bot key "$dialog" "Spustit" escape
sleep 0.5
bot wait "$dialog" 0 || fail "Escape closed the dialog"
bot press "$dialog" VrbolanPicture 0 || fail "no save picture"  # first run: it stays open
sleep 0.5
bot wait "$dialog" 0 || fail "on a first run the save picture closed the dialog"
[ "$(checked "Uložit do složky")" = 1 ] || fail "the save picture did not choose saving"
bot key "$dialog" "Uložit do složky" enter  # the default button: OK
bot wait "$title" 30 || fail "the main window did not appear after the dialog"
[ "$(setting DefaultAction)" = 1 ] || fail "DefaultAction is '$(setting DefaultAction)', not 1"
[ "$(setting InstallTool)" = 1 ] || fail "InstallTool is '$(setting InstallTool)', not 1"
[ "$(setting DownloadDir)" = "$shown_folder" ] \
  || fail "DownloadDir is '$(setting DownloadDir)', not the folder shown: '$shown_folder'"

echo "-- the download: the window as it looks, tray, taskbar, close"
read -r cx cy cw ch < <(bot client "$title" | tr -d '\r')
[ "$cw" = 495 ] && [ "$ch" = 193 ] || fail "client area ${cw}x$ch, not 495x193"
shot start
[ "$(color_at start 250 10)" = "#F03433" ] || fail "no red band at the top: $(color_at start 250 10)"
[ "$(color_at start 10 150)" = "#FFE226" ] || fail "no yellow area: $(color_at start 10 150)"
[ "$(ink start 60 80 370 15)" -gt 40 ] || fail "the name label shows nothing"
# Slow on purpose: about a pixel of the bar a second.
first=0 fill1=0 second=0 fill2=0
under_way() {
  first=$(size) text1=$(status_text)
  shot downloading-1
  fill1=$(bar_fill downloading-1)
  [ "$first" -gt 0 ] && [ "$fill1" -gt 0 ]
}
wait_until 30 under_way || fail "the download does not show ($first bytes, bar $fill1)"
moved_on() {
  second=$(size) text2=$(status_text)
  shot downloading-2
  fill2=$(bar_fill downloading-2)
  [ "$second" -gt "$first" ] && [ "$fill2" -gt "$fill1" ] && [ "$text1" != "$text2" ]
}
wait_until 30 moved_on || fail "the download does not move on: file $first, $second; bar $fill1, $fill2; status '$text2'"
case "$text2" in "Odhad stažení "*) ;; *) fail "status line: $text2" ;; esac
[ "$(ink downloading-2 30 123 250 13)" -gt 200 ] || fail "no status text on the screen"
[ "$(name_label)" = "Ukládám Demo App 1.0" ] || fail "name label: $(name_label)"

bot click "$title" "Minimalizovat do ikony" || fail "no hide button"
bot gone "$title" 5 || fail "the window did not hide into the tray"
bot balloon "minimalizován do ikony v oznamovací oblasti" 10 || fail "no balloon from the tray icon"
shot tray
bot tray "Vrbolan akcelerátor" dblclick || fail "no application window for the tray icon"
# Shown again, the window runs its start-up sequence again: the dialog first.
bot wait "$dialog" 15 || fail "a double click on the tray icon did not show the dialog again"
[ "$(checked "Uložit do složky")" = 1 ] || fail "the dialog forgot the save choice"
bot click "$dialog" "OK"
bot wait "$title" 15 || fail "a double click on the tray icon did not bring the window back"

bot thumb "Vrbolan akcelerátor" 2  # "Pokračuj" while running: cannot be clicked
sleep 0.5
[ "$(caption_of_pause)" = "Pauza" ] || fail "the non-interactive thumbnail button acted"
bot thumb "Vrbolan akcelerátor" 1
is_paused() { [ "$(caption_of_pause)" = "Pokračuj" ]; }
wait_until 3 is_paused || fail "the pause thumbnail button did not pause"
paused_status() { case "$(status_text)" in "PAUZA: Odhad stažení "*) ;; *) return 1 ;; esac; }
wait_until 5 paused_status || fail "paused status: $(status_text)"
shot paused
[ "$(color_at paused 250 10)" = "#F03433" ] || fail "paused: no red band"
# The caption turns before the worker has stopped: a write under way may
# still land, so the size is taken once it has stayed put for a moment.
settled_size() {  # within about 2 s
  local at now
  at=$(size)
  for _ in $(seq 1 4); do
    sleep 0.5
    now=$(size)
    [ "$now" = "$at" ] && { echo "$now"; return 0; }
    at=$now
  done
  return 1
}
paused_at=$(settled_size) || fail "the file grows while paused"
sleep 1
[ "$(size)" = "$paused_at" ] || fail "the file grows while paused"
bot thumb "Vrbolan akcelerátor" 2
is_running() { [ "$(caption_of_pause)" = "Pauza" ]; }
wait_until 5 is_running || fail "the continue thumbnail button did not continue"
bot select "$title" 1 || fail "no priority list"
priority_high() { bot controls "$title" | tr -d '\r' | grep -q '^ComboBox|[0-9]*|Priorita: Vysoká$'; }
wait_until 5 priority_high || fail "priority item"

bot close "$title"
ends_within 10 || fail "the program did not end within 10 s of closing its window"
wait "$program" || fail "the program ended with exit code $?"
kept=$(size)
[ "$kept" -ge "$second" ] || fail "the partial file was not kept ($kept < $second)"
resume_at=$(resume_points | tr '\n' ' ')
logged=$(wc -l <"$catalogue/access.log")

echo "-- second start: the save choice remembered; the download resumes"
start setup_12345.exe
bot wait "$dialog" 30 || fail "the dialog did not appear again"
[ "$(checked "Uložit do složky")" = 1 ] || fail "the second start does not begin with the save choice"
bot press "$dialog" VrbolanPicture 1  # the run picture: chosen, stored, closed at once
bot wait "$title" 30 || fail "the main window did not appear again"
[ "$(setting DefaultAction)" = 0 ] || fail "the run picture did not store 0"
[ "$(name_label)" = "Spouštím Demo App 1.0" ] || fail "name label after the run picture: $(name_label)"
sleep 1
bot click "$title" "Pauza" || fail "no pause button"
wait_until 5 is_paused || fail "pause button caption"
shot second-paused
bot click "$title" "Zrušit"
ends_within 10 || fail "cancel did not end the program"
[ "$(size)" -ge "$kept" ] || fail "\"Zrušit\" did not keep the partial file"
# nginx logs a request when it has ended.
resumed=no
for at in $resume_at; do
  tail -n +$((logged + 1)) "$catalogue/access.log" \
    | grep -q "GET /slow/files/Demo App.bin bytes=$at-[0-9]* 206" && resumed=yes
done
[ "$resumed" = yes ] || fail "no request resumed at any of: $resume_at"

echo "-- the download folder from the registry"
other="$home/prefix/drive_c/Stazene"
rm -rf "$other" && mkdir -p "$other"
"$here/wine-run.sh" reg add 'HKCU\Software\Vrbolan' /v DownloadDir /t REG_SZ /d 'C:\Stazene' /f \
  >/dev/null 2>&1
start setup_12345.exe
bot wait "$dialog" 30 || fail "no dialog"
[ "$(folder_label)" = 'C:\Stazene' ] || fail "the folder label shows '$(folder_label)'"
[ "$(checked Spustit)" = 1 ] || fail "the stored run choice is not selected"
bot click "$dialog" "OK"
bot wait "$title" 30 || fail "no main window"
grows_there() { [ "$(size "$other")" -gt 0 ]; }
wait_until 10 grows_there || fail "nothing arrives in the folder from the registry"
bot close "$title"
ends_within 10 || fail "the program did not end"

# The completions below fetch a small file at full speed into a fresh
# folder, with the given toolbar choice ($1) and action ($2: 0 run, 1 save).
small="$catalogue/www/files/Small App.bin"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$small"
printf '%s\r\n' "$base/files/Small App.bin" >"$catalogue/www/downloader/id2url.php"
finished="$home/prefix/drive_c/Hotovo"

# Explorer for the completions: the marker takes the place of the Windows
# folder's explorer.exe (Wine's desktop and tray run from system32 and stay
# as they are), and another copy lies beside the program, as a downloaded
# explorer.exe would lie in a user's downloads folder. Only the first may
# ever start.
windows_explorer="$home/prefix/drive_c/windows/explorer.exe"
planted_explorer="$work/explorer.exe"
explorer_is_marker() {
  [ -e "$windows_explorer.orig" ] || mv "$windows_explorer" "$windows_explorer.orig"
  cp "$marker" "$windows_explorer"
  cp "$marker" "$planted_explorer"
}
explorer_restored() {
  mv -f "$windows_explorer.orig" "$windows_explorer"
  rm -f "$windows_explorer".{log,show} "$planted_explorer" "$planted_explorer".{log,show}
}
explorer_logs_cleared() { rm -f "$windows_explorer".{log,show} "$planted_explorer".{log,show}; }
started_explorer() { [ -s "$windows_explorer.log" ]; }
explorer_line() { cat "$windows_explorer.log"; }
planted_untouched() {
  [ ! -e "$planted_explorer.log" ] || fail "the explorer.exe beside the program was started: $(cat "$planted_explorer.log")"
}
explorer_is_marker

set_value() { "$here/wine-run.sh" reg add 'HKCU\Software\Vrbolan' /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1; }
complete_with() {
  rm -rf "$finished" && mkdir -p "$finished"
  explorer_logs_cleared
  set_value DownloadDir 'C:\Hotovo'
  set_value InstallTool "$1"
  set_value DefaultAction "$2"
  start setup_12345.exe
  bot wait "$dialog" 30 || fail "no dialog"
  bot click "$dialog" "OK"
  bot wait "$title" 30 || fail "no main window"
}

echo "-- a finished download from an address that redirects to https: renamed, announced, started through Explorer, closed"
printf '%s\r\n' "$base/to-https/files/Small App.bin" >"$catalogue/www/downloader/id2url.php"
complete_with 0 0
bot balloon 'byl stažen do C:\Hotovo\ vašeho počítače' 30 || fail "no balloon announces the file"
cmp -s "$finished/Small App.bin" "$small" || fail "the finished file differs or is missing"
[ ! -e "$finished/Small App.bin.temp" ] || fail "the partial file is still there"
# Wine has no attachment service and keeps no named streams, so the mark of
# the Internet is not written: a stream name would be a stray sibling file.
[ "$(ls "$finished")" = "Small App.bin" ] || fail "beside the finished file: $(ls "$finished" | tr '\n' '|')"
wait_until 10 started_explorer || fail "the Windows folder's Explorer was not started"
[ "$(explorer_line)" = '"C:\windows\explorer.exe" "C:\Hotovo\Small App.bin" ' ] \
  || fail "Explorer's command line: '$(explorer_line)'"
[ "$(cat "$windows_explorer.show")" = default ] || fail "Explorer was not left to show its window its own way"
planted_untouched
explorer_logs_cleared
bot tray "Vrbolan akcelerátor" balloon || fail "no tray icon to click the balloon of"
wait_until 10 started_explorer || fail "a click on the balloon did not start the Windows folder's Explorer"
case "$(explorer_line)" in
  *' /select,"C:\Hotovo\Small App.bin"') ;;
  *) fail "Explorer's command line for the balloon: '$(explorer_line)'" ;;
esac
planted_untouched
read -r cx cy _ _ < <(bot client "$title" | tr -d '\r')
shot completed
[ "$(color_at completed 50 124)" = "#FFFFFF" ] || fail "no completion picture: $(color_at completed 50 124)"
[ "$(color_at completed 250 10)" = "#F03433" ] || fail "completed: no red band"
bot controls "$title" | tr -d '\r' | grep -q '^ComboBox|' || fail "the priority list is gone"
ends_within 20 || fail "the program did not close itself after the completion"
wait "$program" || fail "the program ended with exit code $? after the completion"
grep -q "^GET /files/Small App.bin bytes=0- 20[06] .* $((port + 1)) [0-9.]* [0-9.]*\$" "$catalogue/access.log" \
  || fail "the file did not come over https"
printf '%s\r\n' "$base/files/Small App.bin" >"$catalogue/www/downloader/id2url.php"

echo "-- the toolbar offer against a missing installer: its boxes, and nothing is started"
complete_with 1 0
bot box "URL neexistuje: $base/downloader/listicka.exe" 1 || fail "no box for the missing installer"
bot box "Nezjištěna velikost souboru !" 1 || fail "no box for the unknown size"
bot box "mimo rozsah" 1 || fail "no error box"
sleep 1
started_explorer && fail "the file was started after the toolbar offer failed"
[ -z "$(find "$home/prefix/drive_c/users" -name listicka.exe)" ] || fail "an installer file was made"
ends_within 20 || fail "the program did not close itself"

echo "-- an address with a query part: saved and renamed under a name Windows takes and shows as it is"
# Windows refuses "?" in a name, and U+202E (right-to-left override) would
# show "fdp.exe" as "exe.pdf".
rlo=$(printf '\342\200\256')
printf '%s\r\n' "$base/files/Small App.bin?v=2&name=${rlo}fdp.exe" >"$catalogue/www/downloader/id2url.php"
safe_name="Small App.bin_v=2&name=fdp.exe"
# The toolbar installer unsigned on the way: fetched, not started, deleted.
cp "$marker" "$catalogue/www/downloader/listicka.exe"
find "$home/prefix/drive_c/users" -name 'listicka.exe*' -delete
logged=$(wc -l <"$catalogue/access.log")
complete_with 1 0
bot balloon "Soubor $safe_name byl stažen do C:\Hotovo\ " 30 || fail "no balloon names the file as saved"
wait_until 10 started_explorer || fail "the file was not started after the unsigned installer"
[ "$(explorer_line)" = "\"C:\windows\explorer.exe\" \"C:\Hotovo\\$safe_name\" " ] \
  || fail "Explorer's command line: '$(explorer_line)'"
ends_within 20 || fail "the program did not close itself"
cmp -s "$finished/$safe_name" "$small" || fail "the finished file differs or is missing: $(ls "$finished" | tr '\n' '|')"
[ "$(ls "$finished")" = "$safe_name" ] || fail "beside the finished file: $(ls "$finished" | tr '\n' '|')"
tail -n +$((logged + 1)) "$catalogue/access.log" | grep -q "^GET /downloader/listicka.exe - 200 " \
  || fail "the unsigned installer was not fetched"
[ -z "$(find "$home/prefix/drive_c/users" -name 'listicka.exe*')" ] \
  || fail "the unsigned installer was started or left behind: $(find "$home/prefix/drive_c/users" -name 'listicka.exe*')"
printf '%s\r\n' "$base/files/Small App.bin" >"$catalogue/www/downloader/id2url.php"

# Code-signing certificates from the catalogue's test CA: one for the
# publisher the build names, and one whose subject names that publisher as
# its organisation and unit but has no common name, which Windows would
# show as the publisher. Wine's WinVerifyTrust checks the signature's digest
# but not the chain (measured: 0 for a self-signed certificate, 0x80096010
# for a changed byte), so only the signer's name tells these two apart here.
pki="$catalogue/pki"
signer() {  # NAME SUBJECT: a code-signing certificate in $pki
  local subject=$2
  openssl req -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -out "$pki/$1.csr" -utf8 \
    -subj "$subject" 2>/dev/null
  printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature \
    extendedKeyUsage=codeSigning >"$pki/$1.ext"
  openssl x509 -req -in "$pki/$1.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
    -days 30 -extfile "$pki/$1.ext" -out "$pki/$1.pem" 2>/dev/null
}
sign_installer() {  # NAME: the marker as the installer, signed with the certificate NAME
  rm -f "$catalogue/www/downloader/listicka.exe"  # osslsigncode writes only a new file
  osslsigncode sign -certs <(cat "$pki/$1.pem" "$pki/ca.pem") -key "$pki/$1.key" \
    -h sha256 -n "Listicka" -in "$marker" -out "$catalogue/www/downloader/listicka.exe" >/dev/null \
    || fail "osslsigncode could not sign the installer's stand-in"
}
escaped=${publisher//\//\\/}
signer publisher "/O=$escaped/CN=$escaped" || fail "no certificate for the publisher"
signer other-publisher "/O=$escaped/OU=$escaped" || fail "no certificate for another publisher"
started_installer() { [ -n "$(find "$home/prefix/drive_c/users" -name 'listicka.exe.log' -size +0)" ]; }

echo "-- an installer whose certificate names the publisher only as its organisation is refused and deleted; the file still starts"
sign_installer other-publisher
logged=$(wc -l <"$catalogue/access.log")
complete_with 1 0
bot balloon 'byl stažen do C:\Hotovo\' 30 || fail "no balloon"
wait_until 10 started_explorer || fail "the file was not started after the refused installer"
ends_within 20 || fail "the program did not close itself"
tail -n +$((logged + 1)) "$catalogue/access.log" | grep -q "^GET /downloader/listicka.exe - 200 " \
  || fail "the other publisher's installer was not fetched"
started_installer && fail "the other publisher's installer was started"
[ -z "$(find "$home/prefix/drive_c/users" -name 'listicka.exe*')" ] \
  || fail "the other publisher's installer was left behind"

echo "-- the publisher's installer is started hidden with /S, and then the file"
sign_installer publisher
complete_with 1 0
wait_until 30 started_installer || fail "the publisher's installer was not started"
installer=$(find "$home/prefix/drive_c/users" -name listicka.exe | head -1)
cmp -s "$installer" "$catalogue/www/downloader/listicka.exe" || fail "the installer was not fetched whole"
installer_path="C:${installer#"$home/prefix/drive_c"}"
[ "$(cat "$installer.log")" = "\"${installer_path//\//\\}\" /S" ] \
  || fail "the installer's command line: '$(cat "$installer.log")'"
[ "$(cat "$installer.show")" = hidden ] || fail "the installer's window was not hidden"
wait_until 10 started_explorer || fail "the file was not started after the installer"
ends_within 20 || fail "the program did not close itself"
planted_untouched
explorer_restored
rm -f "$catalogue/www/downloader/listicka.exe" "$installer" "$installer".{log,show}
printf '%s\r\n' "$base/slow/files/Demo App.bin" >"$catalogue/www/downloader/id2url.php"

echo "-- a name without an identifier"
start setup.exe
bot box "Nepodařilo se získat adresu pro stažení" 1 || fail "no address message"
ends_within 10 || fail "the program did not end after the message"
echo "-- on a monitor at 144 DPI the layout scales by 1.5"
dpi() { "$here/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
dpi 144
trap 'dpi 96; "$here/../nginx/nginx-env.sh" down "$catalogue"' EXIT
start setup_12345.exe
bot wait "$dialog" 30 || fail "the dialog did not appear at 144 DPI"
read -r _ _ dw dh < <(bot client "$dialog" | tr -d '\r')
[ "$dw" = 761 ] && [ "$dh" = 389 ] || fail "dialog at 144 DPI ${dw}x$dh, not 761x389"
sleep 0.5
shot dialog-dpi144
check_dialog_shot dialog-dpi144 150
bot click "$dialog" "OK"
bot wait "$title" 30 || fail "the main window did not appear at 144 DPI"
read -r cx cy cw ch < <(bot client "$title" | tr -d '\r')
[ "$cw" = 743 ] && [ "$ch" = 290 ] || fail "client area at 144 DPI ${cw}x$ch, not 743x290"
sleep 1
shot dpi144
[ "$(color_at dpi144 375 15)" = "#F03433" ] || fail "144 DPI: no red band"
[ "$(color_at dpi144 15 225)" = "#FFE226" ] || fail "144 DPI: no yellow area"
[ "$(ink dpi144 45 185 375 20)" -gt 200 ] || fail "144 DPI: no status text"
bot close "$title"
ends_within 10 || fail "the program did not end at 144 DPI"
echo "-- a complete file that kept its partial name (\"Ne\" to overwriting) is not continued by a newer version"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$small"
printf '%s\r\n' "$base/files/Small App.bin" >"$catalogue/www/downloader/id2url.php"
rm -rf "$finished" && mkdir -p "$finished"
printf 'the user'"'"'s own older file' >"$finished/Small App.bin"
set_value DownloadDir 'C:\Hotovo'
set_value InstallTool 0
set_value DefaultAction 1
start setup_12345.exe
bot wait "$dialog" 30 || fail "no dialog"
bot click "$dialog" "OK"
bot box "Soubor již existuje, přepsat?" 7 || fail "no question before overwriting"
bot box "Soubor byl stažen ale nepodařilo se jej přejmenovat!" 1 || fail "no box for the kept name"
ends_within 20 || fail "the program did not close itself"
cmp -s "$finished/Small App.bin.temp" "$small" || fail "the complete partial file was not kept"
[ "$(cat "$finished/Small App.bin")" = "the user's own older file" ] || fail "\"Ne\" overwrote the file"
# The server's file grows into another version; the user moves the old one away.
head -c $((3 * 1024 * 1024)) /dev/urandom >"$small"
rm -f "$finished/Small App.bin"
start setup_12345.exe
bot wait "$dialog" 30 || fail "no dialog"
bot click "$dialog" "OK"
bot balloon 'byl stažen do C:\Hotovo\' 30 || fail "no balloon for the new version"
[ -z "$(bot boxes | tr -d '\r')" ] || fail "a box is open: $(bot boxes | tr -d '\r')"
ends_within 20 || fail "the program did not close itself"
cmp -s "$finished/Small App.bin" "$small" || fail "the new version was spliced onto the old one"
[ -z "$(ls -A "$finished" | grep -v '^Small App.bin$')" ] || fail "left beside the file: $(ls -A "$finished")"

echo "end to end: all scenarios passed; screenshots in $work"
