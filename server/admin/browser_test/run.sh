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
for tool in node npm sox flac metaflac ffmpeg; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (run scripts/deps)" >&2; exit 1; }
done

# npm ci again only when the lock file changed since the last install.
mkdir -p "$work" "$artefacts"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$here"/*.mjs "$work/"

cd "$work"
QUILLET_SERVER_BIN="$server" QUILLET_ARTEFACT_DIR="$artefacts" QUILLET_ENRICHMENT_FAKES="$here/../../enrichment" \
  exec node --test --test-concurrency=1 admin_page.test.mjs
