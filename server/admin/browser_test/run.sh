#!/usr/bin/env bash
# Runs the admin page's browser test: installs the pinned playwright-core into the build tree and
# drives Debian's Chromium against a real quillet-server.
#   run.sh <work dir in the build tree> <quillet-server binary> <artefact dir>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$1 server=$2 artefacts=$3

if [ ! -x /usr/bin/chromium ]; then
  echo "SKIP: /usr/bin/chromium is not installed (scripts/deps installs Debian's chromium)"
  exit 77
fi
source "$here/../../../scripts/node_test_setup.sh"
require_tools node npm sox flac metaflac ffmpeg

mkdir -p "$artefacts"
install_test_packages "$here" "$work"

cd "$work"
QUILLET_SERVER_BIN="$server" QUILLET_ARTEFACT_DIR="$artefacts" QUILLET_ENRICHMENT_FAKES="$here/../../enrichment" \
  exec node --test --test-concurrency=1 admin_page.test.mjs
