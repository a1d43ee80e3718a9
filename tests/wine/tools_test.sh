#!/usr/bin/env bash
# The Windows builds of httpget and vrbolan-get, black-box, against nginx:
# size, download, a Ctrl+C-less stop by a cut (a partial file left by hand),
# resume and rename, byte for byte.
#   tools_test.sh TOOLS_DIR NGINX_HOME   (VRBOLAN_WINE_HOME names the Wine environment)
set -euo pipefail
tools=$1
nginx=$2
here=$(cd "$(dirname "$0")" && pwd)
port=$(cat "$nginx/port")
base="http://127.0.0.1:$port"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
winpath() { echo "Z:$1" | tr / '\\'; }
fail() { echo "FAIL: $*" >&2; exit 1; }

size=$("$here/wine-run.sh" "$tools/httpget.exe" --head "$base/10m.bin" | tr -d '\r')
[ "$size" = 10485760 ] || fail "httpget --head gave '$size'"

status=0
"$here/wine-run.sh" "$tools/httpget.exe" "$base/missing" >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || fail "httpget on a 404 exited $status"

# A partial file as a cut-off earlier run would leave it; vrbolan-get resumes it.
head -c 3000001 "$nginx/www/10m.bin" >"$work/10m.bin.temp"
"$here/wine-run.sh" "$tools/vrbolan-get.exe" "$base/10m.bin" "$(winpath "$work")" >/dev/null \
  || fail "vrbolan-get did not complete"
cmp -s "$work/10m.bin" "$nginx/www/10m.bin" || fail "the downloaded file differs"
[ ! -e "$work/10m.bin.temp" ] || fail "the partial file was not renamed"
grep -q "GET /10m.bin bytes=3000001- 206" "$nginx/access.log" || fail "no resumed range request"
echo "httpget.exe and vrbolan-get.exe work under Wine"
