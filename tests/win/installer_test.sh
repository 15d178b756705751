#!/usr/bin/env bash
# The Windows packages as a user gets them. The ZIP: the two programs, the
# licence and a Russian readme beside them, as text Notepad reads. The NSIS
# installer under Wine: wholly Russian, with no licence to accept; installs
# silently (/S) the programs, the licence and the readme, a Start-menu folder
# with the window and «Удалить Ulvar конвертер», the window in «Отправить»
# and in «Открыть с помощью» for text files, and the size «Программы и
# компоненты» shows; the installed ulvar-convert.exe converts a file byte for
# byte; the programs carry version 2.0.0.0, Russian, code page 1251; the
# uninstaller takes away every file, shortcut and registry key of the
# program's.
# Usage: installer_test.sh INSTALLER.exe WINE SHORTCUT_TARGET.exe   (WINEPREFIX set)
set -uo pipefail
installer=$1
wine=$2
shortcut_target=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
root="$WINEPREFIX/drive_c/Program Files/Ulvar converter"
root_windows='C:\Program Files\Ulvar converter'
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ulvar конвертер"
menu_windows='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Ulvar конвертер'
user=${USER:-$(id -un)}
send_to_windows="C:\\users\\$user\\AppData\\Roaming\\Microsoft\\Windows\\SendTo\\Ulvar конвертер.lnk"
send_to="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/SendTo/Ulvar конвертер.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ulvar converter'
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# A text as Notepad of any version and language reads it: UTF-8 with a
# byte-order mark, CR LF line ends and no LF alone. Prints it without the
# mark and the CRs.
notepad_text() {  # label file
  [ "$(head -c3 "$2" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$1 has no UTF-8 byte-order mark"
  [ "$(tr -cd '\n' <"$2" | wc -c)" = "$(grep -c $'\r$' "$2")" ] || fail "$1 has line ends without CR"
  tail -c +4 "$2" | tr -d '\r'
  iconv -f UTF-8 -t UTF-8 "$2" >/dev/null 2>&1 || fail "$1 is no UTF-8"
}

# The ZIP: the programs with the licence and the readme beside them.
zip=${installer%.exe}.zip
mkdir "$folder/zip"
unzip -q "$zip" -d "$folder/zip" || fail "$zip does not unpack"
bin="$folder/zip/$(basename "${zip%.zip}")/bin"
for file in ulvar-converter.exe ulvar-convert.exe LICENSE.txt README.txt; do
  [ -f "$bin/$file" ] || fail "the ZIP holds no bin/$file: $(cd "$folder/zip" && find . -type f)"
done
[ "$(notepad_text "the ZIP's LICENSE.txt" "$bin/LICENSE.txt")" = "$(cat "$source_dir/LICENSE")" ] ||
  fail "the ZIP's LICENSE.txt is not LICENSE"
readme=$(notepad_text "the ZIP's README.txt" "$bin/README.txt")
for line in "Ulvar конвертер 2.0.0.0" "ulvar-convert *.txt" "Программа распространяется по лицензии MIT: см. LICENSE.txt."; do
  grep -qF -- "$line" <<<"$readme" || fail "the readme does not say [$line]"
done

# The installer speaks Russian only, whatever the system's language: the
# script CPack compiled it from names one language, asks nothing in English,
# shows no licence to accept (the MIT licence asks for none) and names the
# uninstaller's shortcut in Russian.
script="$(dirname "$installer")/_CPack_Packages/win64/NSIS/project.nsi"
languages=$(grep -o '^ *!insertmacro MUI_LANGUAGE "[A-Za-z]*"' "$script" | sed 's/.*"\(.*\)"/\1/' | tr '\n' ' ')
[ "$languages" = "Russian " ] || fail "the installer's languages are [$languages], not Russian alone"
grep -q 'уже установлен' "$script" && ! grep -q 'is already installed\|Uninstall failed' "$script" ||
  fail "the installer asks in English"
! grep -q 'MUI_PAGE_LICENSE' "$script" || fail "the installer shows a licence page"
! grep -q 'Uninstall\.lnk\|Set install registry entry' "$script" || fail "the installer names things in English"
grep -q 'Удалить Ulvar конвертер\.lnk' "$script" || fail "the installer makes no «Удалить Ulvar конвертер»"

"$wine" "$installer" /S || fail "the installer failed"
for file in bin/ulvar-converter.exe bin/ulvar-convert.exe bin/LICENSE.txt bin/README.txt Uninstall.exe; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
cmp -s "$root/bin/LICENSE.txt" "$bin/LICENSE.txt" || fail "the installed LICENSE.txt is not the ZIP's"

# The shortcuts, by name, and where each leads as the shell reads it.
menu_entries=$(ls "$menu" 2>&1 | sort | tr '\n' '|')
[ "$menu_entries" = "Ulvar конвертер.lnk|Удалить Ulvar конвертер.lnk|" ] ||
  fail "the Start-menu folder holds [$menu_entries]"
shortcut() {  # label windows-path expected-target expected-arguments
  local read
  read=$("$wine" "$shortcut_target" "$2" 2>/dev/null | tr -d '\r')
  [ "$read" = "$(printf '%s\n%s' "$3" "$4")" ] || fail "$1 leads to [$read], not [$3] with [$4]"
}
shortcut "the Start-menu entry" "$menu_windows\\Ulvar конвертер.lnk" "$root_windows\\bin\\ulvar-converter.exe" ""
shortcut "«Удалить Ulvar конвертер»" "$menu_windows\\Удалить Ulvar конвертер.lnk" "$root_windows\\Uninstall.exe" ""
# Send To adds the chosen files' paths as arguments.
[ -f "$send_to" ] || fail "no «Ulvar конвертер» in «Отправить»: $(ls "$(dirname "$send_to")" 2>&1)"
shortcut "«Отправить» - «Ulvar конвертер»" "$send_to_windows" "$root_windows\\bin\\ulvar-converter.exe" ""

# The registry, as `reg export` writes it (UTF-16), in UTF-8.
registry() {  # key
  rm -f "$folder/key.reg"
  "$wine" reg export "$1" "$folder/key.reg" /y >/dev/null 2>&1 && iconv -f UTF-16 -t UTF-8 "$folder/key.reg" | tr -d '\r'
}
uninstall=$(registry "$uninstall_key")
grep -qx '"DisplayName"="Ulvar конвертер 2.0.0.0"' <<<"$uninstall" || fail "«Программы и компоненты» names it otherwise: $uninstall"
grep -qx '"UninstallString"="\\"C:\\\\Program Files\\\\Ulvar converter\\\\Uninstall.exe\\""' <<<"$uninstall" ||
  fail "the uninstaller is registered otherwise: $uninstall"
# The size in KiB, as the installed files take it.
size=$(grep -o '^"EstimatedSize"=dword:[0-9a-f]*' <<<"$uninstall" | sed 's/.*://')
files_kib=$(find "$root" -type f -printf '%s\n' | awk '{ bytes += $1 } END { print int(bytes / 1024) }')
if [ -z "$size" ]; then
  fail "«Программы и компоненты» shows no size: $uninstall"
elif [ $((16#$size)) -lt $((files_kib * 9 / 10)) ] || [ $((16#$size)) -gt $((files_kib * 11 / 10 + 4)) ]; then
  fail "the size shown is $((16#$size)) KiB; the files take $files_kib KiB"
fi
# «Открыть с помощью» for text files: the window with the file's path.
application=$(registry 'HKLM\Software\Classes\Applications\ulvar-converter.exe')
grep -qx '@="\\"C:\\\\Program Files\\\\Ulvar converter\\\\bin\\\\ulvar-converter.exe\\" \\"%1\\""' <<<"$application" ||
  fail "«Открыть с помощью» starts something else: $application"
grep -qx '"FriendlyAppName"="Ulvar конвертер"' <<<"$application" || fail "«Открыть с помощью» names it otherwise"
grep -qx '".txt"=""' <<<"$application" || fail "the window is not offered for .txt: $application"
"$wine" reg query 'HKLM\Software\Classes\.txt\OpenWithList\ulvar-converter.exe' >/dev/null 2>&1 ||
  fail "the window is not in the list of programs for .txt"

for program in ulvar-converter ulvar-convert; do
  strings -el "$root/bin/$program.exe" | grep -qx '2.0.0.0' || fail "$program.exe has no version 2.0.0.0"
  strings -el "$root/bin/$program.exe" | grep -qx '041904E3' || fail "$program.exe has no Russian/1251 version"
done

# «Привет» CR LF «мир» in Windows-1251, the installed program converts it.
printf '\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0' >"$folder/book.txt"
out=$(cd "$folder" && "$wine" 'C:\Program Files\Ulvar converter\bin\ulvar-convert.exe' book.txt)
[ "$out" = "Файл успешно конвертирован в book_converted.txt" ] || fail "the installed ulvar-convert said [$out]"
[ "$(od -An -tx1 "$folder/book_converted.txt")" = "$(printf '\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n' | od -An -tx1)" ] ||
  fail "the installed ulvar-convert wrote other bytes"

# The uninstaller runs on as a copy of itself from the temporary folder;
# give it up to 20 s.
"$wine" "$root/Uninstall.exe" /S || fail "the uninstaller failed"
for _ in $(seq 100); do { [ -e "$root" ] || [ -e "$menu" ] || [ -e "$send_to" ]; } || break; sleep 0.2; done
[ ! -e "$root" ] || fail "the uninstaller left $(ls -R "$root")"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
[ ! -e "$send_to" ] || fail "the uninstaller left «Отправить» - «Ulvar конвертер»"
# Nothing named for the program is left anywhere on the disk (the tests'
# own temporary folders apart) or in the registry: not even an empty key of
# the vendor's (HKLM\Software\Ulvar).
left=$(find "$WINEPREFIX/drive_c" -iname '*ulvar*' -not -path '*/Temp/*' 2>/dev/null)
[ -z "$left" ] || fail "the uninstaller left $left"
for hive in 'HKLM\Software' 'HKCU\Software'; do
  exported=$(registry "$hive")
  grep -q '^\[HKEY_' <<<"$exported" || fail "$hive cannot be read"
  left=$(grep -i ulvar <<<"$exported" | head -5)
  [ -z "$left" ] || fail "the uninstaller left in $hive: $left"
done
"$wine" reg query 'HKLM\Software\Classes\.txt' >/dev/null 2>&1 || fail "the uninstaller took away the .txt type itself"

[ "$failures" -eq 0 ] && echo "packages ok"
exit $((failures > 0))
