#!/usr/bin/env bash
# httpget and vrbolan-get, black-box, against nginx (nginx-env.sh): size,
# download, resume of a partial file left by a cut-off run, rename, byte for
# byte; the same over https, through a redirect from http to https, the
# refusal of a server that must not be trusted, with no byte written, and an
# https answer that runs until the connection ends, cut without TLS's
# closing message, taken as a failure. vrbolan-get's command line: its help,
# a wrong argument named, an address without a file name and a file already
# there found before a byte is fetched. Every failure shows what the tool
# printed.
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
# shellcheck source=loopback-runner.sh
. "$here/loopback-runner.sh"
work=$(mktemp -d)
cut_server=""
trap '[ -z "$cut_server" ] || kill "$cut_server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
path() { if [ -n "$wine_run" ]; then echo "Z:$1" | tr / '\\'; else echo "$1"; fi; }
# NAME ARGS...: runs the tool; its standard output in $work/out, its
# standard error in $work/err (under Wine both come out together, in
# $work/out), its exit code in $status.
run() {
  local name=$1
  shift
  status=0
  if [ -n "$wine_run" ]; then
    "$wine_run" "$tools/$name.exe" "$@" >"$work/out" 2>"$work/err" || status=$?
  else
    "$tools/$name" "$@" >"$work/out" 2>"$work/err" || status=$?
  fi
}
# What the tool printed, for a failure's message.
said() { printf 'exit %s; it printed:\n%s\n' "$status" "$(cat "$work/out" "$work/err")"; }

for base in "$http" "$https"; do
  run httpget --head "$base/10m.bin"
  [ "$status" = 0 ] && [ "$(tr -d '\r' <"$work/out")" = 10485760 ] \
    || fail "httpget --head $base: $(said)"
  run httpget "$base/missing"
  [ "$status" = 1 ] || fail "httpget on a 404 of $base: $(said)"

  # A partial file as a cut-off run of an older build would leave it, with no
  # record: vrbolan-get resumes it once the server's KiB before its end matches.
  rm -rf "$work/dl" && mkdir "$work/dl"
  head -c 3000001 "$nginx/www/10m.bin" >"$work/dl/10m.bin.temp"
  run vrbolan-get "$base/10m.bin" "$(path "$work/dl")"
  [ "$status" = 0 ] || fail "vrbolan-get $base did not complete: $(said)"
  cmp -s "$work/dl/10m.bin" "$nginx/www/10m.bin" || fail "the download from $base differs"
  [ ! -e "$work/dl/10m.bin.temp" ] || fail "the partial file from $base was not renamed"
  served=$port
  [ "$base" = "$http" ] || served=$((port + 1))
  grep -q "^GET /10m.bin bytes=$((3000001 - 1024))- 206 .* $served [0-9.]* [0-9.]*\$" "$nginx/access.log" \
    || fail "no resumed range request on $base"
done

rm -rf "$work/dl" && mkdir "$work/dl"
run vrbolan-get "$http/to-https/100k.bin" "$(path "$work/dl")"
[ "$status" = 0 ] || fail "vrbolan-get did not follow http to https: $(said)"
cmp -s "$work/dl/100k.bin" "$nginx/www/100k.bin" || fail "the redirected download differs"

run httpget "$stranger/hello.txt"
[ "$status" = 2 ] || fail "httpget trusted an unknown CA: $(said)"
! grep -q "hello from nginx" "$work/out" || fail "httpget passed on a body from an untrusted server"
cat "$work/out" "$work/err" | grep -q "nevydala důvěryhodná autorita" || fail "httpget gave no reason: $(said)"
rm -rf "$work/dl" && mkdir "$work/dl"
run vrbolan-get "$stranger/10m.bin" "$(path "$work/dl")"
[ "$status" = 1 ] && cat "$work/out" "$work/err" | grep -q "nevydala důvěryhodná autorita" \
  || fail "vrbolan-get from an untrusted server: $(said)"
[ "$(cat "$work/dl"/* 2>/dev/null | wc -c)" = 0 ] || fail "vrbolan-get wrote bytes of an untrusted server"

python3 "$here/cut_tls_server.py" "$nginx/pki/good.pem" "$nginx/pki/good.key" "$work/cut-port" &
cut_server=$!
await_file "$work/cut-port" "$cut_server" || fail "the cutting TLS server did not start"
run httpget "https://localhost:$(cat "$work/cut-port")/"
[ "$status" = 2 ] && cat "$work/out" "$work/err" | grep -q "před koncem dat" \
  || fail "httpget took a cut https answer as whole or gave no reason: $(said)"
echo "httpget and vrbolan-get work over http and https, refuse an untrusted server and a cut answer"

# vrbolan-get's command line, as a user meets it.
run vrbolan-get --help
[ "$status" = 0 ] && grep -q "^Použití: vrbolan-get" "$work/out" && grep -q -- "--connections N" "$work/out" \
  || fail "vrbolan-get --help: $(said)"
for wrong in "--connections 17|1 až 16, ne „17“" "--connections|chybí počet spojení" \
  "--fast|neznámý přepínač „--fast“" "|chybí adresa" "$http/a $work/dl extra|nadbytečný argument „extra“" \
  "ftp://127.0.0.1/a.bin|jen adresa http:// nebo https://" "$http/x/.|nekončí jménem souboru"; do
  # shellcheck disable=SC2086 # the arguments are words
  run vrbolan-get ${wrong%%|*}
  [ "$status" = 2 ] && cat "$work/out" "$work/err" | grep -qF "${wrong#*|}" \
    || fail "vrbolan-get ${wrong%%|*}: $(said)"
done

run httpget --help
[ "$status" = 0 ] && grep -q "^Použití: httpget" "$work/out" || fail "httpget --help: $(said)"
for wrong in "--range x $http/a|--range čeká číslo bajtu, ne „x“" "--fast $http/a|neznámý přepínač" \
  "|chybí adresa"; do
  # shellcheck disable=SC2086 # the arguments are words
  run httpget ${wrong%%|*}
  [ "$status" = 2 ] && cat "$work/out" "$work/err" | grep -qF -- "${wrong#*|}" \
    || fail "httpget ${wrong%%|*}: $(said)"
done

# Found before a byte is fetched: an address without a file name, and a file
# already there under its final name, which --no keeps and --yes replaces.
rm -rf "$work/dl" && mkdir "$work/dl"
run vrbolan-get "$http/no-name-here/" "$(path "$work/dl")"
[ "$status" = 2 ] && cat "$work/out" "$work/err" | grep -qF "nekončí jménem souboru" \
  || fail "vrbolan-get on an address ending in /: $(said)"
! grep "/no-name-here/" "$nginx/access.log" || fail "vrbolan-get asked for an address without a file name"
echo "mine" >"$work/dl/100k.bin"
for answer in "" --no; do
  # shellcheck disable=SC2086 # no answer is no argument
  run vrbolan-get $answer "$http/never-asked/100k.bin" "$(path "$work/dl")"
  [ "$status" = 0 ] && cat "$work/out" "$work/err" | grep -qF "už existuje a zůstává" \
    || fail "vrbolan-get $answer on a file already there: $(said)"
  [ "$(cat "$work/dl/100k.bin")" = mine ] || fail "vrbolan-get $answer changed the file already there"
done
! grep "/never-asked/" "$nginx/access.log" || fail "vrbolan-get asked for a file it keeps"
run vrbolan-get --yes "$http/100k.bin" "$(path "$work/dl")"
[ "$status" = 0 ] && cat "$work/out" "$work/err" | grep -qF "už existuje: stáhne se znovu" \
  || fail "vrbolan-get --yes on a file already there: $(said)"
cmp -s "$work/dl/100k.bin" "$nginx/www/100k.bin" || fail "--yes did not replace the file already there"
echo "vrbolan-get explains itself, names a wrong argument, and finds a nameless address and a file already there first"
