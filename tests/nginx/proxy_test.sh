#!/usr/bin/env bash
# httpget and vrbolan-get through a real proxy (tinyproxy, proxy-env.sh) in
# front of nginx (nginx-env.sh), set the way command-line tools are: with
# http_proxy, https_proxy and no_proxy. Plain http goes to the proxy with the
# whole address, https through its tunnel with the certificate checked
# against the server's name; no_proxy goes around it; a proxy that cannot be
# reached and one that wants a login give their reasons (a dead one in the
# wait before the next try too), and nothing falls back to a direct
# connection.
#   proxy_test.sh TOOLS_DIR NGINX_HOME
set -euo pipefail
tools=$1
nginx=$2
here=$(cd "$(dirname "$0")" && pwd)
port=$(cat "$nginx/port")
http="http://127.0.0.1:$port"
https="https://localhost:$((port + 1))"
stranger="https://localhost:$((port + 2))"
wrong_name="https://localhost:$((port + 4))"
work=$(mktemp -d)
trap '"$here/proxy-env.sh" down "$work/open"; "$here/proxy-env.sh" down "$work/login"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
"$here/proxy-env.sh" up "$work/open"
"$here/proxy-env.sh" up "$work/login" "tester:tajne"
proxy="127.0.0.1:$(cat "$work/open/port")"
login_proxy="127.0.0.1:$(cat "$work/login/port")"
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
# shellcheck source=loopback-runner.sh
. "$here/loopback-runner.sh"
# A port nobody listens on: the proxy is down.
dead="127.0.0.1:$(free_ports)"

# TOOL ARGS...: runs it, its stdout in $work/out, stderr in $work/err, exit code in $status.
run() {
  local name=$1
  shift
  status=0
  "$tools/$name" "$@" >"$work/out" 2>"$work/err" || status=$?
}
proxy_saw() { grep -qF "Request (file descriptor" "$1/log" && grep -F "Request (file descriptor" "$1/log" | grep -qF "$2"; }

# Plain http: the proxy gets the whole address.
export http_proxy="http://$proxy"
run httpget "$http/hello.txt"
[ "$status" = 0 ] && [ "$(cat "$work/out")" = "hello from nginx" ] || fail "httpget through the proxy: $(cat "$work/err")"
proxy_saw "$work/open" "GET $http/hello.txt HTTP/1.1" || fail "the proxy did not carry the http request"

# https: a tunnel to the server, whose certificate is checked against its own name.
export https_proxy="$proxy"
logged=$(wc -l <"$nginx/access.log")  # other tests share the log: only what follows counts
for base in "$http" "$https"; do
  rm -rf "$work/dl" && mkdir "$work/dl"
  head -c 3000001 "$nginx/www/10m.bin" >"$work/dl/10m.bin.temp"
  run vrbolan-get --no-retry "$base/10m.bin" "$work/dl"
  [ "$status" = 0 ] || fail "vrbolan-get $base through the proxy: $(cat "$work/err")"
  cmp -s "$work/dl/10m.bin" "$nginx/www/10m.bin" || fail "the download from $base through the proxy differs"
done
proxy_saw "$work/open" "GET $http/10m.bin HTTP/1.1" || fail "the proxy did not carry the http download"
proxy_saw "$work/open" "CONNECT localhost:$((port + 1)) HTTP/1.1" || fail "no tunnel for the https download"
# A partial file without a record goes on once the KiB before its end matches.
tail -n "+$((logged + 1))" "$nginx/access.log" \
  | grep -q "^GET /10m.bin bytes=$((3000001 - 1024))- 206 .* $((port + 1)) [0-9.]* [0-9.]*\$" \
  || fail "no resumed range request through the tunnel"
for refused in "$stranger nevydala důvěryhodná autorita" "$wrong_name nepatří k adrese localhost"; do
  run httpget "${refused%% *}/hello.txt"
  [ "$status" = 2 ] && grep -qF "${refused#* }" "$work/err" \
    || fail "${refused%% *} through the tunnel: exit $status, $(cat "$work/out" "$work/err")"
done
proxy_saw "$work/open" "CONNECT localhost:$((port + 4)) HTTP/1.1" || fail "the refused server was not reached through the proxy"

# A dead proxy is named, for http and https, and nothing goes around it.
export http_proxy="$dead" https_proxy="$dead"
for url in "$http/hello.txt" "$https/hello.txt"; do
  run httpget "$url"
  [ "$status" = 2 ] && grep -qF "Proxy server $dead není dostupný" "$work/err" \
    || fail "httpget $url through a dead proxy: exit $status, $(cat "$work/out" "$work/err")"
done
rm -rf "$work/dl" && mkdir "$work/dl"
run vrbolan-get --no-retry "$http/100k.bin" "$work/dl"
[ "$status" != 0 ] && grep -qF "Proxy server $dead není dostupný" "$work/err" \
  || fail "vrbolan-get through a dead proxy: exit $status, $(cat "$work/err")"
# Trying again, its wait says why; Ctrl+C ends the wait.
"$tools/vrbolan-get" "$http/100k.bin" "$work/dl" 2>"$work/err" &
pid=$!
while ! grep -q "další pokus" "$work/err"; do
  kill -0 "$pid" 2>/dev/null || fail "vrbolan-get through a dead proxy ended without a wait: $(cat "$work/err")"
  sleep 0.05
done
kill -INT "$pid"
wait "$pid" || true
grep -q "^Proxy server odmítá spojení, další pokus za 1 s (2. pokus)" "$work/err" \
  || fail "the wait through a dead proxy does not say why: $(cat "$work/err")"

# no_proxy names the server: the dead proxy is not asked.
for list in "127.0.0.1" "example.org, .0.1,127.0.0.0/8"; do
  export no_proxy="$list"
  run httpget "$http/hello.txt"
  [ "$status" = 0 ] || fail "no_proxy=$list did not go around the proxy: $(cat "$work/err")"
done
unset no_proxy

# A proxy that wants a login says so, for http and for the tunnel; the
# login from the address, percent-decoded, gets through.
for url in "$http/hello.txt" "$https/hello.txt"; do
  export http_proxy="http://$login_proxy" https_proxy="http://$login_proxy"
  run httpget "$url"
  grep -qF "Proxy server $login_proxy požaduje přihlášení (HTTP 407)" "$work/err" \
    || fail "$url through a proxy that wants a login: exit $status, $(cat "$work/err")"
  export http_proxy="http://tester:tajn%65@$login_proxy" https_proxy="http://tester:tajn%65@$login_proxy"
  run httpget "$url"
  [ "$status" = 0 ] && [ "$(cat "$work/out")" = "hello from nginx" ] \
    || fail "$url with the proxy's login: $(cat "$work/err")"
done

# A proxy the client cannot speak to is refused, not gone around.
export https_proxy="socks5://$proxy"
run httpget "$https/hello.txt"
[ "$status" = 2 ] && grep -qF "https_proxy nelze použít" "$work/err" \
  || fail "a socks proxy: exit $status, $(cat "$work/err")"
echo "httpget and vrbolan-get go through the proxy (http, https tunnel, login), around it by no_proxy, and name a dead one"
