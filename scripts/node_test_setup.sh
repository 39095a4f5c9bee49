# Shared steps of the black-box tests that run on Node.js; sourced by their run.sh scripts.

# Stops with a hint when one of the named commands is missing.
require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (run scripts/deps)" >&2; exit 1; }
  done
}

# Installs the pinned npm packages of test folder $1 into work folder $2, again only when the lock
# file changed since the last install, then copies the test's own modules there.
install_test_packages() {
  local here=$1 work=$2
  mkdir -p "$work"
  if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  cp "$here"/*.mjs "$work/"
}
