#!/usr/bin/env bash
# Installs the build into a folder inside it, as a package would lay it out
# under /usr, and checks what users get: the programs, the man page, and the
# window with its desktop entry and icon.
# Usage: installed_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
dest=$build/installed-tree-test
root=$dest/usr
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$dest"
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null

cli=$root/bin/ulvar-convert
[ -x "$cli" ] || fail "$cli is not installed"
[ "$("$cli" --version)" = "ulvar-convert 2.0.0.0" ] || fail "the installed ulvar-convert does not run"

page=$root/share/man/man1/ulvar-convert.1
[ -f "$page" ] || fail "$page is not installed"
warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
rendered=$(MANWIDTH=80 MANPAGER=cat man -l "$page")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "man -l shows no section $section"
done

desktop=$root/share/applications/ulvar-converter.desktop
icon=$root/share/icons/hicolor/16x16/apps/ulvar-converter.png
[ -x "$root/bin/ulvar-converter" ] || fail "ulvar-converter is not installed"
[ -f "$desktop" ] || fail "$desktop is not installed"
# A PNG whose header gives 16 x 16 pixels.
[ "$(od -An -tx1 -N8 "$icon" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
[ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' ')" = 0000001000000010 ] || fail "$icon is not 16 x 16"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
grep -qx 'Name=Ulvar конвертер' "$desktop" || fail "the desktop entry's name is not Ulvar конвертер"
grep -qx 'Exec=ulvar-converter' "$desktop" || fail "the desktop entry does not start ulvar-converter"
echo "installed tree ok"
