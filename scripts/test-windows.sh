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
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# Wine quiet, without the Mono and Gecko installers, which nothing here needs,
# and without its menu builder, which would turn the prefix's Start menu (the
# installer's entry among it) into desktop entries, menus and icons of the
# user's desktop.
export WINEPREFIX=$PWD/$build/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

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
# A home of the run's own for Wine and every program it starts, the tests'
# temporary homes apart (tests/CMakeLists.txt gives each test one).
test_home=$PWD/$build/home
mkdir -p "$test_home/.config" "$test_home/.cache" "$test_home/.local/share" "$test_home/.local/state"
export HOME=$test_home XDG_CONFIG_HOME=$test_home/.config XDG_CACHE_HOME=$test_home/.cache
export XDG_DATA_HOME=$test_home/.local/share XDG_STATE_HOME=$test_home/.local/state

# Windows need an X display, even those a test opens inside its own process:
# a display of our own, the first free one from :90.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap '"$wineserver" -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$display"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  # Windows inside one virtual desktop, drawn by Wine with their title bars:
  # without a window manager, Wine would wait 2 s at every closing of a
  # top-level X window for a withdrawal that never comes.
  "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  "$wineserver" -k
fi
# Wine does not take fonts-wine's faces by itself: without Tahoma the dialogs
# fall back to bitmap faces, and without Marlett the caption buttons show as
# letters.
cp -f /usr/share/wine/fonts/tahoma*.ttf /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# \\localhost\C$ as on Windows, for the tests of share (UNC) paths.
mkdir -p "$WINEPREFIX/dosdevices/unc/localhost"
ln -sfn ../../c: "$WINEPREFIX/dosdevices/unc/localhost/c\$"

# One Wine server for the build's test discovery and all tests: started per
# program, it costs seconds each. Its output goes nowhere, or whoever waits
# for this script's output would wait for the server too.
"$wineserver" -p </dev/null >/dev/null 2>&1
# Wine's own background programs (services, the desktop) start with the
# first program run; started here, they do not inherit the output pipe of a
# test, which would then seem to run until they end.
"$wine" wineboot </dev/null >/dev/null 2>&1
"$wine" explorer /desktop=Default,1024x768 </dev/null >/dev/null 2>&1 &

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
