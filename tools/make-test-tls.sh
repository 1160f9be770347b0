#!/usr/bin/env bash
# Remakes the test certificate authority and the local update server's certificate (127.0.0.1, ::1, localhost)
# in tests/fixtures/tls/. Both are long-lived; the keys are for tests on the loopback only.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/tls
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj "/CN=TALO Plexo test CA" \
  -keyout "$out/ca-key.pem" -out "$out/ca.pem" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$out/server-key.pem" -out "$tmp/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$tmp/ext"
openssl x509 -req -in "$tmp/server.csr" -CA "$out/ca.pem" -CAkey "$out/ca-key.pem" -CAcreateserial \
  -days 36500 -extfile "$tmp/ext" -out "$out/server.pem" 2>/dev/null
rm -f "$out/ca.srl"
