#!/usr/bin/env bash
# Runs quillet-mcp's black-box tests: installs the pinned MCP client (@modelcontextprotocol/sdk)
# into the build tree and drives the real binary with it and through raw pipes, against a
# recording HTTP stub and a real quillet-server.
#   run.sh <work dir in the build tree> <quillet-mcp binary> <quillet-server binary>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$1 mcp=$2 server=$3

source "$here/../../scripts/node_test_setup.sh"
require_tools node npm sox flac metaflac ffmpeg

install_test_packages "$here" "$work"
# The admin browser test's real-server helpers (start, wait for the scan, stop).
cp "$here/../../server/admin/browser_test/fixtures.mjs" "$work/server_fixtures.mjs"

cd "$work"
QUILLET_MCP_BIN="$mcp" QUILLET_SERVER_BIN="$server" \
  exec node --test --test-concurrency=1 framing.test.mjs tools.test.mjs library.test.mjs
