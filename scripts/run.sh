#!/usr/bin/env bash
# Installs what is missing, builds the window program and starts it on the
# current display.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session, or set DISPLAY (for example under Xvfb)." >&2
  exit 1
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target ulvar-converter
exec build/ui/ulvar-converter
