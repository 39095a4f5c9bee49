#!/usr/bin/env bash
# Runs a command with the accessibility bus of the current session bus started, as a desktop does
# for a screen reader, and Qt's bridge to it switched on:
#
#   dbus-run-session -- with_accessibility_bus.sh COMMAND...
set -euo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true && break
  sleep 0.1
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
