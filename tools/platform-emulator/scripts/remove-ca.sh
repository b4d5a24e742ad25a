#!/usr/bin/env bash
# Removes the emulator's test CAs (of every checkout) from the machine's trust store.
set -euo pipefail
shopt -s nullglob
installed=(/usr/local/share/ca-certificates/velmora-emulator-ca*.crt)
if [ ${#installed[@]} -eq 0 ]; then
  echo "remove-ca: test CA not installed"
  exit 0
fi
rm -f "${installed[@]}"
update-ca-certificates --fresh >/dev/null 2>&1
echo "remove-ca: test CA removed from the trust store"
