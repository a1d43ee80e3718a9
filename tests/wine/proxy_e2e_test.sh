#!/usr/bin/env bash
# The real exe and the tools under Wine behind a proxy (tinyproxy,
# proxy-env.sh) set in the prefix the way the system's settings dialog
# stores it. The proxy's log shows the lookups, the download (http, then the
# tunnel after the redirect to https) and the toolbar installer; an
# automatic configuration script sends them there too; the bypass list goes
# around the proxy; a dead proxy and one that wants a login give their reasons.
#   proxy_e2e_test.sh SETUP_TEST_EXE ROBOT_EXE WORK_DIR BASE_URL MARKER_EXE TRUST_ROOT_EXE TOOLS_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/wine/e2e-common.sh
. "$here/e2e-common.sh"
tools=$7
wine_reg() { "$here/wine-run.sh" reg "$@" >/dev/null 2>&1; }

catalogue=$work/catalogue
rm -rf "$work"
mkdir -p "$catalogue/www/downloader" "$catalogue/www/files"
small="$catalogue/www/files/Small App.bin"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$small"
printf '%s\r\n' "$base/to-https/files/Small App.bin" >"$catalogue/www/downloader/id2url.php"
printf 'Small App 1.0' >"$catalogue/www/downloader/id2name.php"
cp "$marker" "$catalogue/www/downloader/listicka.exe"
VRBOLAN_NGINX_PORT=$port "$here/../nginx/nginx-env.sh" up "$catalogue"
cleanup() {
  "$here/../nginx/nginx-env.sh" down "$catalogue"
  "$here/../nginx/proxy-env.sh" down "$work/proxy"
  "$here/../nginx/proxy-env.sh" down "$work/login"
  wine_reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
    /v DefaultConnectionSettings /f || true
  for value in ProxyEnable ProxyServer ProxyOverride; do
    wine_reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings' /v "$value" /f || true
  done
}
trap cleanup EXIT
"$here/../nginx/proxy-env.sh" up "$work/proxy"
"$here/../nginx/proxy-env.sh" up "$work/login" tester:tajne
proxy="127.0.0.1:$(cat "$work/proxy/port")"
login_proxy="127.0.0.1:$(cat "$work/login/port")"
"$here/wine-run.sh" "$trust_root" "Z:$catalogue/pki/ca.pem" >/dev/null \
  || fail "the prefix does not trust the catalogue's test CA"

# FLAGS PROXY BYPASS SCRIPT: the user's settings as the dialog stores them,
# the binary record with the flags (1 direct, 2 proxy, 4 script, 8 detect)
# and the older values beside it.
settings() {
  python3 - "$work/proxy.reg" "$@" <<'PY'
import struct, sys
out, flags, proxy, bypass, script = sys.argv[1], int(sys.argv[2]), *(a.encode() for a in sys.argv[3:6])
record = struct.pack("<III", 0x46, 1, flags)
for text in (proxy, bypass, script):
    record += struct.pack("<I", len(text)) + text
record += bytes(32)
key = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
with open(out, "w") as f:
    f.write("REGEDIT4\n\n[%s\\Connections]\n" % key)
    f.write('"DefaultConnectionSettings"=hex:%s\n\n' % ",".join("%02x" % b for b in record))
    f.write('[%s]\n"ProxyEnable"=dword:%08x\n' % (key, 1 if flags & 2 else 0))
    f.write('"ProxyServer"="%s"\n"ProxyOverride"="%s"\n' % (proxy.decode(), bypass.decode()))
PY
  "$here/wine-run.sh" reg import "Z:$(echo "$work/proxy.reg" | tr / '\\')" >"$work/reg.log" 2>&1 \
    || fail "the proxy settings could not be imported: $(tr -d '\r' <"$work/reg.log")"
}
requests() { grep -F "Request (file descriptor" "$1/log" | sed 's/.*): //'; }
saw() { requests "$work/proxy" | grep -qxF "$1 HTTP/1.1" || fail "the proxy did not carry: $1"; }
httpget() {  # ARGS...: output and errors in $work/out, exit code in $status
  status=0
  "$here/wine-run.sh" "$tools/httpget.exe" "$@" >"$work/out" 2>&1 || status=$?
}

echo "-- a fixed proxy: the lookups, the download and the toolbar installer go through it"
settings 3 "$proxy" "*.firma.cz" ""
finished="$home/prefix/drive_c/PresProxy"
rm -rf "$finished" && mkdir -p "$finished"
set_value() { wine_reg add 'HKCU\Software\Vrbolan' /v "$1" /t REG_SZ /d "$2" /f; }
set_value DownloadDir 'C:\PresProxy'
set_value InstallTool 1
set_value DefaultAction 1
cp "$exe" "$work/setup_12345.exe"
cp "$marker" "$work/explorer.exe"
"$here/wine-run.sh" "$work/setup_12345.exe" >"$work/setup.log" 2>&1 &
program=$!
bot wait "$dialog" 30 || fail "no dialog"
bot click "$dialog" "OK"
bot balloon 'byl stažen do C:\PresProxy\' 60 || fail "no balloon announces the file"
cmp -s "$finished/Small App.bin" "$small" || fail "the file that came through the proxy differs"
for _ in $(seq 1 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$program" 2>/dev/null || fail "the program did not close itself"
saw "GET $base/downloader/id2url.php?id=12345"
saw "GET $base/downloader/id2name.php?id=12345"
saw "GET $base/to-https/files/Small%20App.bin"
saw "CONNECT localhost:$((port + 1))"
saw "HEAD $base/downloader/listicka.exe"
saw "GET $base/downloader/listicka.exe"
grep -q "^GET /files/Small App.bin bytes=0- 20[06] .* $((port + 1)) [0-9.]* [0-9.]*\$" "$catalogue/access.log" \
  || fail "the file did not come over https"

echo "-- an automatic configuration script sends the tools to the proxy"
cat >"$catalogue/www/proxy.pac" <<PAC
function FindProxyForURL(url, host) { return "PROXY $proxy"; }
PAC
settings 5 "" "" "$base/proxy.pac"
: >"$work/proxy/log"
httpget "$base/hello.txt"
[ "$status" = 0 ] || fail "httpget through the script's proxy: $(cat "$work/out")"
httpget --head "https://localhost:$((port + 1))/10m.bin"
[ "$status" = 0 ] || fail "httpget over https through the script's proxy: $(cat "$work/out")"
saw "GET $base/hello.txt"
saw "CONNECT localhost:$((port + 1))"

echo "-- the bypass list goes around the proxy; a dead proxy is named and not gone around"
dead=127.0.0.1:$(($(cat "$work/proxy/port") + 1))
! (exec 3<>"/dev/tcp/$dead") 2>/dev/null || fail "something listens on $dead"
lines=$(wc -l <"$catalogue/access.log")
settings 3 "$dead" "127.0.0.1;<local>" ""
httpget "$base/hello.txt"
[ "$status" = 0 ] || fail "the bypass list did not go around the proxy: $(cat "$work/out")"
settings 3 "$dead" "" ""
httpget "$base/hello.txt"
[ "$status" = 2 ] && grep -qF "Proxy server $dead není dostupný" "$work/out" \
  || fail "a dead proxy: exit $status, $(cat "$work/out")"
[ "$(tail -n +"$((lines + 1))" "$catalogue/access.log" | grep -c " /hello.txt ")" = 1 ] \
  || fail "only the bypassed request may reach the server"

echo "-- a proxy that wants a login says so"
settings 3 "$login_proxy" "" ""
httpget "$base/hello.txt"
[ "$status" = 1 ] && grep -qF "Proxy server $login_proxy požaduje přihlášení (HTTP 407)" "$work/out" \
  || fail "a proxy that wants a login: exit $status, $(cat "$work/out")"
echo "the program and the tools follow the proxy settings of the prefix"
