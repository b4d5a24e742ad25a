#!/usr/bin/env bash
# Prepares the platform emulator on this machine, idempotently and quickly
# when everything is already in place:
#   - the tools it needs (ffmpeg, openssl; minisign for the tests),
#   - its npm packages,
#   - the local test CA and the server certificate (.state/tls),
#   - the test video (.state/media),
#   - the test CA in the machine's trust store (scripts/install-ca.sh).
# Set PLATFORM_EMULATOR_NO_TRUST=1 to leave the trust store alone.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v ffmpeg >/dev/null 2>&1 || missing+=(ffmpeg)
command -v openssl >/dev/null 2>&1 || missing+=(openssl)
command -v curl >/dev/null 2>&1 || missing+=(curl)
command -v minisign >/dev/null 2>&1 || missing+=(minisign)
command -v update-ca-certificates >/dev/null 2>&1 || missing+=(ca-certificates)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "setup: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "setup: please install: ${missing[*]}" >&2
    exit 1
  fi
fi

if [ ! -f node_modules/ws/package.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

node src/certs.js
node src/media.js

if [ "${PLATFORM_EMULATOR_NO_TRUST:-0}" != 1 ]; then
  bash scripts/install-ca.sh
fi
