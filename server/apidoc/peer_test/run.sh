#!/usr/bin/env bash
# Checks the API document with real OpenAPI tools and the live replies of a real quillet-server
# against it. Installs the pinned npm packages into the build tree (again only when the lock file
# changed).
#   run.sh <work dir in the build tree> <quillet-server binary>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$1 server=$(realpath "$2")

source "$here/../../../scripts/node_test_setup.sh"
require_tools node npm sox flac metaflac ffmpeg

install_test_packages "$here" "$work"
# The library and the server of the admin page's browser test serve here too.
cp "$here/../../admin/browser_test/fixtures.mjs" "$work/admin_fixtures.mjs"

# The tools must not phone home or look for updates: the test machine has no internet.
export REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true NO_UPDATE_NOTIFIER=1
cd "$work"
QUILLET_SERVER_BIN="$server" exec node --test --test-concurrency=1 document.test.mjs live_replies.test.mjs
