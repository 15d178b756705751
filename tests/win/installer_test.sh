#!/usr/bin/env bash
# The NSIS installer under Wine as a user gets it: in Russian; installs silently (/S),
# with the Start-menu entry and the uninstaller; the installed
# ulvar-convert.exe converts a file byte for byte; the programs carry
# version 2.0.0.0, Russian, code page 1251; the uninstaller takes it all away.
# Usage: installer_test.sh INSTALLER.exe WINE   (WINEPREFIX set)
set -uo pipefail
installer=$1
wine=$2
root="$WINEPREFIX/drive_c/Program Files/Ulvar converter"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ulvar конвертер"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The installer speaks Russian only, whatever the system's language: the
# script CPack compiled it from names one language, and asks nothing in
# English.
script="$(dirname "$installer")/_CPack_Packages/win64/NSIS/project.nsi"
languages=$(grep -o '^ *!insertmacro MUI_LANGUAGE "[A-Za-z]*"' "$script" | sed 's/.*"\(.*\)"/\1/' | tr '\n' ' ')
[ "$languages" = "Russian " ] || fail "the installer's languages are [$languages], not Russian alone"
grep -q 'уже установлен' "$script" && ! grep -q 'is already installed\|Uninstall failed' "$script" ||
  fail "the installer asks in English"

"$wine" "$installer" /S || fail "the installer failed"
for file in bin/ulvar-converter.exe bin/ulvar-convert.exe Uninstall.exe; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
[ -f "$menu/Ulvar конвертер.lnk" ] || fail "no Start-menu entry: $(ls "$menu" 2>&1)"

for program in ulvar-converter ulvar-convert; do
  strings -el "$root/bin/$program.exe" | grep -qx '2.0.0.0' || fail "$program.exe has no version 2.0.0.0"
  strings -el "$root/bin/$program.exe" | grep -qx '041904E3' || fail "$program.exe has no Russian/1251 version"
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# «Привет» CR LF «мир» in Windows-1251, the installed program converts it.
printf '\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0' >"$folder/book.txt"
out=$(cd "$folder" && "$wine" 'C:\Program Files\Ulvar converter\bin\ulvar-convert.exe' book.txt)
[ "$out" = "Файл успешно конвертирован в book_converted.txt" ] || fail "the installed ulvar-convert said [$out]"
[ "$(od -An -tx1 "$folder/book_converted.txt")" = "$(printf '\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n' | od -An -tx1)" ] ||
  fail "the installed ulvar-convert wrote other bytes"

# The uninstaller runs on as a copy of itself from the temporary folder;
# give it up to 20 s.
"$wine" "$root/Uninstall.exe" /S || fail "the uninstaller failed"
for _ in $(seq 100); do { [ -e "$root" ] || [ -e "$menu" ]; } || break; sleep 0.2; done
[ ! -e "$root" ] || fail "the uninstaller left $(ls -R "$root")"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu entry"

[ "$failures" -eq 0 ] && echo "installer ok"
exit $((failures > 0))
