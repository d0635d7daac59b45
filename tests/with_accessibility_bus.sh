#!/usr/bin/env bash
# Runs a command in a session that has an accessibility bus, as a screen reader's session does:
# starts at-spi-bus-launcher (which registers org.a11y.Bus on the session bus) and waits for it.
# Meant inside dbus-run-session and xvfb-run. Usage: with_accessibility_bus.sh LAUNCHER COMMAND...
set -euo pipefail
launcher=$1
shift
"$launcher" --launch-immediately >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
"$@"
