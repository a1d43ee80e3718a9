#!/usr/bin/env bash
# One of our downloaders against curl on the same loopback nginx, same file,
# same run, interleaved. Prints the medians of time, throughput and CPU time
# and the peak RSS of each, and the ratios.
#   bench/download-vs-curl.sh httpget|vrbolan-get [SIZE_MIB] [RUNS] [http|https]
# Over https both trust only the test CA of nginx-env.sh and talk TLS to
# nginx's server with the good certificate.
# httpget is the bare HTTP client (-o FILE); vrbolan-get is the whole
# transfer engine: size query, partial file, worker, progress events, rename.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:?httpget or vrbolan-get}
size_mib=${2:-1024}
runs=${3:-10}
scheme=${4:-http}
./run build native >/dev/null
home=$(mktemp -d /tmp/vrbolan-bench.XXXXXX)
out=$(mktemp -d /tmp/vrbolan-bench-out.XXXXXX)
trap 'tests/nginx/nginx-env.sh down "$home"; rm -rf "$home" "$out"' EXIT
mkdir -p "$home/www"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$home/www/big.bin"
tests/nginx/nginx-env.sh up "$home"
port=$(cat "$home/port")
case "$scheme" in
  http) url="http://127.0.0.1:$port/big.bin" curl_tls=() ;;
  https)
    url="https://localhost:$((port + 1))/big.bin" curl_tls=(--cacert "$home/pki/ca.pem")
    export SSL_CERT_FILE=$home/pki/ca.pem
    ;;
  *) echo "unknown scheme $scheme" >&2; exit 2 ;;
esac

case "$tool" in
  httpget) ours=(build/native/tools/httpget -o "$out/big.bin" "$url") ;;
  vrbolan-get) ours=(build/native/tools/vrbolan-get "$url" "$out") ;;
  *) echo "unknown tool $tool" >&2; exit 2 ;;
esac

# One measurement: "wall user sys peak-KiB".
measure() {
  rm -f "$out/big.bin" "$out/big.bin.temp"
  /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$@" >/dev/null 2>&1
  cmp -s "$out/big.bin" "$home/www/big.bin" || { echo "wrong download from: $*" >&2; exit 1; }
  cat "$out/time"
}

for _ in $(seq 1 "$runs"); do
  echo "ours $(measure "${ours[@]}")"
  echo "curl $(measure curl -s "${curl_tls[@]}" -o "$out/big.bin" "$url")"
done | python3 bench/summarize.py "$tool" "$size_mib" "$scheme"
