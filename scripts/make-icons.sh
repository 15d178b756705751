#!/usr/bin/env bash
# Renders the program icon assets/icon.svg into the PNGs that the window and
# the desktop use: assets/icon.png (16 x 16) and assets/icon-<size>.png for
# the larger hicolor sizes. Run it after changing the SVG, and commit the
# PNGs; the build only reads them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --icons
for size in 16 24 32 48 64 128 256; do
  out=assets/icon-$size.png
  [ "$size" -eq 16 ] && out=assets/icon.png
  rsvg-convert --width "$size" --height "$size" --output "$out" assets/icon.svg
done
