#!/usr/bin/env bash
# Runs a Windows program under Wine at another resolution: Wine takes its
# dots per inch from the prefix's LogPixels when a program starts, so the
# value is set for the program's start and removed afterwards.
# Usage: at_dpi.sh DPI WINE PROGRAM.exe [ARGUMENTS...]   (WINEPREFIX set)
set -uo pipefail
dpi=$1
wine=$2
shift 2
key='HKCU\Control Panel\Desktop'
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || { echo "cannot set LogPixels" >&2; exit 1; }
trap '"$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1' EXIT
# The program checks that it got the resolution asked for.
ULVAR_EXPECTED_DPI=$dpi "$wine" "$@"
