#!/usr/bin/env bash
# Removes the emulator's test CA from the machine's trust store.
set -euo pipefail
DEST=/usr/local/share/ca-certificates/velmora-emulator-ca.crt
if [ ! -f "$DEST" ]; then
  echo "remove-ca: test CA not installed"
  exit 0
fi
rm -f "$DEST"
update-ca-certificates --fresh >/dev/null 2>&1
echo "remove-ca: test CA removed from the trust store"
