#!/usr/bin/env bash
# httpget and vrbolan-get, black-box, against nginx (nginx-env.sh): size,
# download, resume of a partial file left by a cut-off run, rename, byte for
# byte; the same over https, through a redirect from http to https, the
# refusal of a server that must not be trusted, with no byte written, and an
# https answer that runs until the connection ends, cut without TLS's
# closing message, taken as a failure.
#   tools_test.sh TOOLS_DIR NGINX_HOME [WINE_RUN]
# With WINE_RUN (tests/wine/wine-run.sh) the tools are the Windows builds run
# under Wine, whose prefix trusts the test CA; natively SSL_CERT_FILE names it.
set -euo pipefail
tools=$1
nginx=$2
wine_run=${3:-}
port=$(cat "$nginx/port")
http="http://127.0.0.1:$port"
https="https://localhost:$((port + 1))"
stranger="https://localhost:$((port + 2))"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cut_server=""
trap '[ -z "$cut_server" ] || kill "$cut_server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
path() { if [ -n "$wine_run" ]; then echo "Z:$1" | tr / '\\'; else echo "$1"; fi; }
tool() {  # NAME ARGS...
  local name=$1
  shift
  if [ -n "$wine_run" ]; then "$wine_run" "$tools/$name.exe" "$@"; else "$tools/$name" "$@"; fi
}

for base in "$http" "$https"; do
  size=$(tool httpget --head "$base/10m.bin" | tr -d '\r')
  [ "$size" = 10485760 ] || fail "httpget --head $base gave '$size'"
  status=0
  tool httpget "$base/missing" >/dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || fail "httpget on a 404 of $base exited $status"

  # A partial file as a cut-off run of an older build would leave it, with no
  # record: vrbolan-get resumes it once the server's KiB before its end matches.
  rm -rf "$work/out" && mkdir "$work/out"
  head -c 3000001 "$nginx/www/10m.bin" >"$work/out/10m.bin.temp"
  tool vrbolan-get "$base/10m.bin" "$(path "$work/out")" >/dev/null 2>"$work/err" \
    || { cat "$work/err" >&2; fail "vrbolan-get $base did not complete"; }
  cmp -s "$work/out/10m.bin" "$nginx/www/10m.bin" || fail "the download from $base differs"
  [ ! -e "$work/out/10m.bin.temp" ] || fail "the partial file from $base was not renamed"
  served=$port
  [ "$base" = "$http" ] || served=$((port + 1))
  grep -q "^GET /10m.bin bytes=$((3000001 - 1024))- 206 .* $served [0-9.]* [0-9.]*\$" "$nginx/access.log" \
    || fail "no resumed range request on $base"
done

rm -rf "$work/out" && mkdir "$work/out"
tool vrbolan-get "$http/to-https/100k.bin" "$(path "$work/out")" >/dev/null 2>"$work/err" \
  || { cat "$work/err" >&2; fail "vrbolan-get did not follow http to https"; }
cmp -s "$work/out/100k.bin" "$nginx/www/100k.bin" || fail "the redirected download differs"

status=0
tool httpget "$stranger/hello.txt" >"$work/body" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "httpget trusted an unknown CA (exit $status)"
# Under Wine both streams come out together.
! grep -q "hello from nginx" "$work/body" || fail "httpget passed on a body from an untrusted server"
cat "$work/body" "$work/err" | grep -q "nevydala důvěryhodná autorita" \
  || fail "httpget gave no reason: $(cat "$work/body" "$work/err")"
rm -rf "$work/out" && mkdir "$work/out"
status=0
tool vrbolan-get "$stranger/10m.bin" "$(path "$work/out")" >"$work/err" 2>&1 || status=$?
[ "$status" = 1 ] || fail "vrbolan-get from an untrusted server exited $status"
grep -q "nevydala důvěryhodná autorita" "$work/err" || fail "vrbolan-get gave no reason"
[ "$(cat "$work/out"/* 2>/dev/null | wc -c)" = 0 ] || fail "vrbolan-get wrote bytes of an untrusted server"

python3 "$here/cut_tls_server.py" "$nginx/pki/good.pem" "$nginx/pki/good.key" "$work/cut-port" &
cut_server=$!
for _ in $(seq 1 100); do [ -s "$work/cut-port" ] && break; sleep 0.05; done
status=0
tool httpget "https://localhost:$(cat "$work/cut-port")/" >"$work/body" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "httpget took a cut https answer as whole (exit $status)"
cat "$work/body" "$work/err" | grep -q "před koncem dat" \
  || fail "httpget gave no reason for the cut: $(cat "$work/body" "$work/err")"
echo "httpget and vrbolan-get work over http and https, refuse an untrusted server and a cut answer"
