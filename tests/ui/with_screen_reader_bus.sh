#!/bin/sh
# Runs a window test the way a screen reader sees the program: on an X
# display of its own, with a D-Bus session and its accessibility bus
# (AT-SPI), to which Qt's bridge connects as it does for Orca. Qt tells of
# changes (a gauge's value) only then; the offscreen platform has no bridge.
#
#   with_screen_reader_bus.sh <test program> [arguments]
set -eu
if [ -z "${ULVAR_WITHIN_SCREEN_READER_BUS:-}" ]; then
  ULVAR_WITHIN_SCREEN_READER_BUS=1 exec dbus-run-session -- xvfb-run -a "$0" "$@"
fi
# The accessibility bus starts when first asked for, as a desktop session
# starts it before any program.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress >/dev/null
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$@"
