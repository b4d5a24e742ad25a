#!/usr/bin/env bash
# Adds the emulator's test CA to the machine's trust store (Debian:
# update-ca-certificates), so that WebKitGTK (glib-networking) and libcurl
# trust the emulator's hosts without any switch in the program. Idempotent:
# does nothing when the same certificate is already installed. The CA is
# name-constrained to 127.0.0.0/8 and localhost. Undo with remove-ca.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
CA=.state/tls/ca.crt
BUNDLE=/etc/ssl/certs/ca-certificates.crt

[ -f "$CA" ] || node src/certs.js
# Each checkout makes its own CA; naming the file after the CA lets several checkouts on one
# machine (a work tree and a CI clone) be trusted side by side.
id=$(openssl x509 -in "$CA" -noout -fingerprint -sha256 | sed 's/.*=//; s/://g' | cut -c1-16 | tr 'A-F' 'a-f')
DEST=/usr/local/share/ca-certificates/velmora-emulator-ca-$id.crt

in_bundle() {
  [ -f "$BUNDLE" ] && grep -qF "$(sed -n '2p' "$CA")" "$BUNDLE"
}

if [ -f "$DEST" ] && cmp -s "$CA" "$DEST" && in_bundle; then
  echo "install-ca: test CA already trusted ($DEST)"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "install-ca: run as root to trust the test CA: sudo bash $0" >&2
  exit 1
fi
install -D -m 0644 "$CA" "$DEST"
update-ca-certificates --fresh >/dev/null 2>&1
in_bundle || { echo "install-ca: the CA did not reach $BUNDLE" >&2; exit 1; }
echo "install-ca: test CA trusted ($DEST)"
