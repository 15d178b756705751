#!/usr/bin/env bash
# Installs the build into a folder inside it, as a package would lay it out
# under /usr, and checks what users get: the programs, the man pages in
# English and Russian, and the window with its desktop entry, its AppStream
# metadata and its icons.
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

# The man pages, compressed as Debian wants them, in English and in Russian.
for program in ulvar-convert ulvar-converter; do
  for language in en ru; do
    if [ "$language" = en ]; then
      page=$root/share/man/man1/$program.1.gz
      sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS")
      [ "$program" = ulvar-convert ] && sections+=(EXAMPLES)
      see_also="SEE ALSO"
    else
      page=$root/share/man/ru/man1/$program.1.gz
      sections=(ИМЯ ОБЗОР ОПИСАНИЕ ПАРАМЕТРЫ "КОД ВОЗВРАТА")
      [ "$program" = ulvar-convert ] && sections+=(ПРИМЕРЫ)
      see_also="СМОТРИТЕ ТАКЖЕ"
    fi
    [ -f "$page" ] || fail "$page is not installed"
    warnings=$(gzip -dc "$page" | preconv | groff -man -ww -z -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the $language man page of $program: $warnings"
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$page")
    for section in "${sections[@]}"; do
      grep -qx "$section" <<<"$rendered" || fail "man -l shows no section $section in the $language page of $program"
    done
    # Each page leads to the other program's.
    other=ulvar-converter
    [ "$program" = ulvar-converter ] && other=ulvar-convert
    sed -n "/^$see_also\$/,/^[^ ]/p" <<<"$rendered" | grep -q "$other(1)" ||
      fail "the $language man page of $program does not refer to $other(1) under $see_also"
  done
done

# The man page's example of --detect works as printed, in a folder where a
# name begins with a dash, as a shell's *.txt hands it over.
page=$root/share/man/man1/ulvar-convert.1.gz
example=$(MANWIDTH=80 MANPAGER=cat man -l "$page" | sed -n '/^EXAMPLES$/,/^[^ ]/p' | grep -- '--detect' | sed 's/^ *//')
[ -n "$example" ] || fail "the man page of ulvar-convert shows no example of --detect"
examples=$(mktemp -d)
printf '\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!' | tee "$examples/-h.txt" "$examples/--x.txt" >"$examples/a.txt"
detected=$(cd "$examples" && PATH=$root/bin:$PATH bash -c "$example" 2>&1) ||
  fail "the man page's example [$example] fails among names with a dash: $detected"
rm -rf "$examples"
[ "$(grep -c $'\tWin1251$' <<<"$detected")" = 3 ] ||
  fail "the man page's example [$example] does not detect every file: $detected"

desktop=$root/share/applications/ulvar-converter.desktop
[ -x "$root/bin/ulvar-converter" ] || fail "ulvar-converter is not installed"
[ -f "$desktop" ] || fail "$desktop is not installed"
# An icon at every size a desktop asks for: a PNG whose header gives its
# width and height, as 32-bit big-endian numbers.
for size in 16 24 32 48 64 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/ulvar-converter.png
  [ -f "$icon" ] || fail "no $size x $size icon"
  [ "$(od -An -tx1 -N8 "$icon" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
  [ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' ')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    fail "$icon is not $size x $size"
done
svg=$root/share/icons/hicolor/scalable/apps/ulvar-converter.svg
grep -q '<svg' "$svg" || fail "$svg is no SVG drawing"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
grep -qx 'Name=Ulvar конвертер' "$desktop" || fail "the desktop entry's name is not Ulvar конвертер"
# Offered by file managers for plain text, which they pass as paths: every
# file selected to one window, so that ten files are one batch, not ten
# windows.
grep -qx 'Exec=ulvar-converter %F' "$desktop" || fail "the desktop entry does not start one ulvar-converter with every file selected"
grep -qx 'MimeType=text/plain;' "$desktop" || fail "the desktop entry is not offered for plain text"
# Found in a desktop's search by what users type, in English and in Russian.
grep -q '^Keywords=.*encoding;' "$desktop" || fail "the desktop entry has no English keywords"
grep -q '^Keywords\[ru\]=.*кодировка;' "$desktop" || fail "the desktop entry has no Russian keywords"
metainfo=$root/share/metainfo/invalid.ulvar.converter.metainfo.xml
[ -f "$metainfo" ] || fail "$metainfo is not installed"
grep -q '<launchable type="desktop-id">ulvar-converter.desktop</launchable>' "$metainfo" ||
  fail "the AppStream metadata does not launch the desktop entry"
echo "installed tree ok"
