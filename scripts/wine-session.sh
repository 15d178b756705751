# Sourced by the scripts that run the Windows build under Wine
# (test-windows.sh, bench-windows.sh), with $build the build's folder: Wine
# in the build's own prefix with its own home, on an X display of its own
# and inside one virtual desktop, its background programs started. Whatever
# Wine runs and the display end with the script.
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

