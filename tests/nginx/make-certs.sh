#!/usr/bin/env bash
# The test PKI for the TLS servers of nginx-env.sh, made once per DIR:
#   ca.pem            the test CA the tests trust (SSL_CERT_FILE natively, the
#                     prefix's Root store under Wine)
#   good.pem          localhost and 127.0.0.1, from the test CA
#   stranger.pem      localhost from a CA nobody trusts, alone
#   stranger-chain.pem  the same with that CA behind it
#   wrong-name.pem    other.invalid only, from the test CA
#   expired.pem       localhost, from the test CA, valid in 2020 only
#   client-only.pem   localhost, from the test CA, for client authentication only
# Each *.pem has its key in *.key (the test CA's too, for the tests that
# make certificates of their own).
#   make-certs.sh DIR
set -euo pipefail
dir=$1
[ -f "$dir/client-only.pem" ] && exit 0
mkdir -p "$dir"
cd "$dir"

ca() {  # NAME SUBJECT: a self-signed CA
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 3650 \
    -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

leaf() {  # NAME CA SAN EKU [openssl ca dates...]: a server certificate from CA
  local name=$1 issuer=$2 san=$3 eku=$4 cn
  shift 4
  cn=${san#DNS:}
  openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" \
    -subj "/CN=${cn%%,*}" 2>/dev/null
  cat >"$name.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=$eku
subjectAltName=$san
EXT
  if [ $# -eq 0 ]; then
    openssl x509 -req -in "$name.csr" -CA "$issuer.pem" -CAkey "$issuer.key" -CAcreateserial \
      -days 3650 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
  else
    # Dates in the past need the ca command.
    mkdir -p ca-db
    : >ca-db/index.txt
    cat >ca-db/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca-db/index.txt
new_certs_dir = ca-db
serial = ca-db/serial
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
CNF
    openssl rand -hex 8 >ca-db/serial
    openssl ca -batch -config ca-db/ca.cnf -cert "$issuer.pem" -keyfile "$issuer.key" \
      -in "$name.csr" -extfile "$name.ext" -notext -out "$name.pem" "$@" 2>/dev/null
  fi
  rm -f "$name.csr" "$name.ext"
}

ca ca "Vrbolan Test CA"
ca stranger-ca "Vrbolan Stranger CA"
leaf good ca "DNS:localhost,IP:127.0.0.1" serverAuth
leaf stranger stranger-ca "DNS:localhost,IP:127.0.0.1" serverAuth
cat stranger.pem stranger-ca.pem >stranger-chain.pem
cp stranger.key stranger-chain.key
leaf wrong-name ca "DNS:other.invalid" serverAuth
leaf expired ca "DNS:localhost,IP:127.0.0.1" serverAuth -startdate 20200101000000Z -enddate 20201231000000Z
leaf client-only ca "DNS:localhost,IP:127.0.0.1" clientAuth
rm -rf ca-db ./*.srl
