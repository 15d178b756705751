#!/usr/bin/env bash
# The Windows build, made and tested on this Debian machine: installs the
# mingw-w64 cross compiler, Wine, NSIS and Xvfb when missing, cross-builds
# both programs and the tests in build-win/, runs every test under Wine in a
# private Wine prefix (build-win/wine, never ~/.wine) on a private X display,
# and makes the ZIP and the NSIS installer, which a last test installs
# silently and uses. Wine and the tests see a home of their own
# (build-win/home), and the script fails should anything new appear in the
# real home's menus, desktop entries or icons meanwhile.
#
#   scripts/test-windows.sh
#
# The packages end up as build-win/ulvar-converter-2.0.0.0-win64.zip and
# build-win/ulvar-converter-2.0.0.0-win64.exe; scripts/package-windows.sh
# makes them alone, without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

scripts/install-deps.sh --windows-tests

build=build-win

# What the desktop shows of the real home, listed now and compared at the end.
real_home=$HOME
desktop_folders=(
  "${XDG_DATA_HOME:-$real_home/.local/share}/applications"
  "${XDG_DATA_HOME:-$real_home/.local/share}/desktop-directories"
  "${XDG_DATA_HOME:-$real_home/.local/share}/icons"
  "${XDG_DATA_HOME:-$real_home/.local/share}/mime"
  "${XDG_CONFIG_HOME:-$real_home/.config}/menus"
  "$real_home/Desktop"
)
list_desktop_folders() { find "${desktop_folders[@]}" 2>/dev/null | LC_ALL=C sort || true; }
desktop_before=$(list_desktop_folders)
. scripts/wine-session.sh

cmake -S . -B "$build" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j 2

# A program of the build run with a bare environment, as a build by hand runs
# the tests' discovery, keeps to the build's Wine prefix and leaves the home
# it is given alone.
bare_home=$(mktemp -d)
env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$bare_home" "$build/wine-private" cmd /c exit 0 >/dev/null 2>&1
if [ -n "$(ls -A "$bare_home")" ]; then
  echo "Wine, run by the build with a bare environment, wrote into its home: $(ls -A "$bare_home")" >&2
  exit 1
fi
rmdir "$bare_home"
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 300

# The ZIP and the installer, which must install silently and convert, and
# uninstall without a trace.
(cd "$build" && cpack)
tests/win/installer_test.sh "$build/ulvar-converter-2.0.0.0-win64.exe" "$wine" "$build/tests/win/shortcut_target.exe" \
  "$build/tests/win/window_driver.exe"

# Whatever Wine still runs ends before the comparison.
"$wineserver" -k 2>/dev/null || true
new_in_home=$(comm -13 <(echo "$desktop_before") <(list_desktop_folders))
if [ -n "$new_in_home" ]; then
  echo "The Windows part wrote into the real home:" >&2
  echo "$new_in_home" >&2
  exit 1
fi
echo "Windows part: $((SECONDS - started)) s"
