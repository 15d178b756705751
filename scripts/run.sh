#!/usr/bin/env bash
# Installs what the window program needs, builds it (without the tests, in
# build-window/) and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session, or set DISPLAY (for example under Xvfb)." >&2
  exit 1
fi
scripts/install-deps.sh --window
cmake -S . -B build-window -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVAR_BUILD_TESTS=OFF >/dev/null
cmake --build build-window -j "$(nproc)" --target ulvar-converter
exec build-window/ui/ulvar-converter
