#!/usr/bin/env bash
# The Windows packages as a user gets them. The ZIP: the two programs, the
# licence and a Russian readme beside them, as text Notepad reads. The NSIS
# installer under Wine: wholly Russian, with no licence to accept; installs
# silently (/S) the programs, the licence and the readme, a Start-menu folder
# with the window and «Удалить Ulvar конвертер», the window in «Отправить»
# and in «Открыть с помощью» for text files (several files selected going to
# one window), and the size «Программы и компоненты» shows; the installed
# ulvar-convert.exe converts a file byte for byte; the programs carry
# version 2.0.0.0, Russian, code page 1251; the
# uninstaller takes away every file, shortcut and registry key of the
# program's.
# Then what users trip on, silently and through the installer's pages (driven
# by window_driver.exe): the window starts in the user's documents, from the
# Start menu and from the finish page; with the program running, neither the
# installer nor the uninstaller goes on before it is closed, nor reports
# success; a reinstall cancelled at its last page leaves the old version
# whole; a folder holding the user's files keeps them through an install
# and an uninstall; the uninstaller, whoever runs it, takes «Ulvar конвертер»
# out of the Send To of every user who got one.
# Usage: installer_test.sh INSTALLER.exe WINE SHORTCUT_TARGET.exe WINDOW_DRIVER.exe   (WINEPREFIX set)
set -uo pipefail
installer=$1
wine=$2
shortcut_target=$3
window_driver=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
root="$WINEPREFIX/drive_c/Program Files/Ulvar converter"
root_windows='C:\Program Files\Ulvar converter'
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ulvar конвертер"
menu_windows='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Ulvar конвертер'
user=${USER:-$(id -un)}
send_to_windows="C:\\users\\$user\\AppData\\Roaming\\Microsoft\\Windows\\SendTo\\Ulvar конвертер.lnk"
send_to="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/SendTo/Ulvar конвертер.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ulvar converter'
drop_target_class='{7D28150B-FE41-40A2-A4B6-F505BA2E0C26}'
class_key="HKLM\\Software\\Classes\\CLSID\\$drop_target_class"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

folder=$(mktemp -d)
documents="$WINEPREFIX/drive_c/users/$user/Documents"
trap 'rm -rf "$folder" "$documents"/письмо*' EXIT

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
! grep -q 'is already installed\|Uninstall failed\|Install Options' "$script" || fail "the installer asks in English"
! grep -q 'MUI_PAGE_LICENSE' "$script" || fail "the installer shows a licence page"
! grep -q 'Uninstall\.lnk\|Set install registry entry' "$script" || fail "the installer names things in English"
grep -q 'Удалить ${SHORTCUT_NAME}' "$script" && grep -q 'SHORTCUT_NAME "Ulvar конвертер\.lnk"' "$script" ||
  fail "the installer makes no «Удалить Ulvar конвертер»"

"$wine" "$installer" /S || fail "the installer failed"
for file in bin/ulvar-converter.exe bin/ulvar-convert.exe bin/LICENSE.txt bin/README.txt Uninstall.exe; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
cmp -s "$root/bin/LICENSE.txt" "$bin/LICENSE.txt" || fail "the installed LICENSE.txt is not the ZIP's"

# The shortcuts, by name, and where each leads as the shell reads it.
menu_entries=$(ls "$menu" 2>&1 | sort | tr '\n' '|')
[ "$menu_entries" = "Ulvar конвертер.lnk|Удалить Ulvar конвертер.lnk|" ] ||
  fail "the Start-menu folder holds [$menu_entries]"
# Each shortcut starts its program in the user's documents folder, each
# user's own.
shortcut() {  # label windows-path expected-target expected-arguments
  local read
  read=$("$wine" "$shortcut_target" "$2" 2>/dev/null | tr -d '\r')
  [ "$read" = "$(printf '%s\n%s\n%s' "$3" "$4" '%USERPROFILE%\Documents')" ] ||
    fail "$1 leads to [$read], not [$3] with [$4] in the documents"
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
# Several files selected go as one drop on the window's drop target, a
# class of the program's own whose server is the window.
grep -qx '"MultiSelectModel"="Player"' <<<"$application" || fail "«Открыть с помощью» takes not every file selected"
grep -qx "\"Clsid\"=\"$drop_target_class\"" <<<"$application" || fail "«Открыть с помощью» has no drop target: $application"
grep -qx '@="\\"C:\\\\Program Files\\\\Ulvar converter\\\\bin\\\\ulvar-converter.exe\\""' <<<"$(registry "$class_key")" ||
  fail "the drop target's server is something else: $(registry "$class_key")"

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

# The windows of the installer, the uninstaller and the program, driven as
# a user would.
drive() { "$wine" "$window_driver" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
setup='Установка Ulvar конвертер'
removal='Удаление Ulvar конвертер'
window='Конвертор текста'
# Waits for a page of the window that shows the text; sets page.
page_with() {  # title text
  for _ in $(seq 40); do
    page=$(drive show "$1" 1)
    grep -qF -- "$2" <<<"$page" && return 0
    sleep 0.25
  done
  return 1
}
# Waits for the installer started in the background to end, and ends it
# should it still run after 20 s.
setup_ended() {  # label
  for _ in $(seq 100); do kill -0 "$setup_run" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$setup_run" 2>/dev/null; then
    fail "$1: the installer is still open"
    kill "$setup_run"
  fi
  wait "$setup_run"
}
unix_path() { local path=${1#C:\\}; echo "$WINEPREFIX/drive_c/${path//\\//}"; }

# The installation in the Windows folder $2 is whole and works: the
# programs, the shortcuts leading there, the uninstall entry, a conversion.
intact() {  # label windows-folder
  local at file out escaped
  at=$(unix_path "$2")
  for file in bin/ulvar-converter.exe bin/ulvar-convert.exe bin/LICENSE.txt bin/README.txt Uninstall.exe; do
    [ -f "$at/$file" ] || fail "$1: $file is not in $2"
  done
  shortcut "$1: the Start-menu entry" "$menu_windows\\Ulvar конвертер.lnk" "$2\\bin\\ulvar-converter.exe" ""
  shortcut "$1: «Удалить Ulvar конвертер»" "$menu_windows\\Удалить Ulvar конвертер.lnk" "$2\\Uninstall.exe" ""
  shortcut "$1: «Отправить»" "$send_to_windows" "$2\\bin\\ulvar-converter.exe" ""
  escaped=${2//\\/\\\\}
  registry "$uninstall_key" | grep -qxF "\"UninstallString\"=\"\\\"$escaped\\\\Uninstall.exe\\\"\"" ||
    fail "$1: «Программы и компоненты» has no uninstaller in $2"
  rm -f "$folder/book_converted.txt"
  out=$(cd "$folder" && "$wine" "$2\\bin\\ulvar-convert.exe" book.txt)
  [ "$out" = "Файл успешно конвертирован в book_converted.txt" ] || fail "$1: ulvar-convert said [$out]"
}

# The uninstaller runs on as a copy of itself from the temporary folder;
# give it up to 20 s.
uninstall() {  # label windows-folder
  local at
  at=$(unix_path "$2")
  "$wine" "$at/Uninstall.exe" /S || fail "$1: the uninstaller failed"
  for _ in $(seq 100); do { [ -e "$at" ] || [ -e "$menu" ] || [ -e "$send_to" ]; } || break; sleep 0.2; done
}
# The uninstaller run in its own place, as the installer runs an earlier
# one, for its exit status.
uninstall_in_place() { drive run "\"$1\\Uninstall.exe\" /S _?=$1"; }

# Nothing of the program's is left anywhere on the disk (the tests' own
# temporary folders apart) or in the registry: not even an empty key of the
# vendor's (HKLM\Software\Ulvar).
nothing_left() {  # label
  local left hive exported
  [ ! -e "$root" ] || fail "$1: left $(ls -R "$root")"
  [ ! -e "$menu" ] || fail "$1: left the Start-menu folder"
  [ ! -e "$send_to" ] || fail "$1: left «Отправить» - «Ulvar конвертер»"
  left=$(find "$WINEPREFIX/drive_c" -iname '*ulvar*' -not -path '*/Temp/*' 2>/dev/null)
  [ -z "$left" ] || fail "$1: left $left"
  for hive in 'HKLM\Software' 'HKCU\Software'; do
    exported=$(registry "$hive")
    grep -q '^\[HKEY_' <<<"$exported" || fail "$hive cannot be read"
    left=$(grep -i ulvar <<<"$exported" | head -5)
    [ -z "$left" ] || fail "$1: left in $hive: $left"
  done
  ! "$wine" reg query "$class_key" >/dev/null 2>&1 || fail "$1: left the drop target's class"
  "$wine" reg query 'HKLM\Software\Classes\.txt' >/dev/null 2>&1 || fail "$1: took away the .txt type itself"
}

# A bare name typed into the window is a file of the user's documents.
convert_in_window() {  # label name
  local box
  printf '\xCF\xF0\xE8\xE2\xE5\xF2\r\n' >"$documents/$2.txt"
  drive type "$window" "$2.txt" && drive click "$window" "Конвертировать" || fail "$1: no window"
  box=$(drive box)
  drive answer 1 >/dev/null
  [ "$box" = "Ulvar | Файл успешно конвертирован в $2_converted.txt" ] || fail "$1: the window said [$box]"
  [ -f "$documents/$2_converted.txt" ] || fail "$1: nothing converted in the documents"
}
# «Открыть с помощью» with two files selected, as Explorer hands them to
# the installed program: one window, which asks once and converts both.
# The window's process keeps the output of the one that started it.
printf '\xCF\xF0\xE8\xE2\xE5\xF2\r\n' >"$folder/первое.txt"
printf '\xCC\xE8\xF0 \xE2\xE0\xEC\r\n' >"$folder/второе.txt"
folder_windows="Z:${folder//\//\\}"
"$wine" "$window_driver" open-with "$drop_target_class" "$folder_windows\\первое.txt" "$folder_windows\\второе.txt" \
  >"$folder/open-with.log" 2>&1 || fail "the installed window takes no selection dropped on it"
box=$(drive box)
drive answer 6
[ "$box" = "Ulvar | Конвертировать 2 файла из папки «$(basename "$folder")»?" ] ||
  fail "the window, handed two files, asks [$box]"
box=$(drive box)
drive answer 1
[ "$box" = "Ulvar | Конвертация закончена.
Конвертировано: 2 файла" ] || fail "the window, handed two files, ends with [$box]"
[ -f "$folder/первое_converted.txt" ] && [ -f "$folder/второе_converted.txt" ] ||
  fail "the window, handed two files, converted [$(ls "$folder")]"
drive close "$window" && drive gone "$window" || fail "the window handed two files does not close"

mkdir -p "$documents"
"$wine" start "$menu_windows\\Ulvar конвертер.lnk"
convert_in_window "the window from the Start menu" письмо

# The program running: neither the uninstaller nor the installer goes on.
# Silently, both fail and change nothing; through its pages, the uninstaller
# asks in Russian to close the program and goes on once it is closed.
drive show "$window" >/dev/null || fail "the window is not open"
uninstall_in_place "$root_windows" && fail "the uninstaller succeeded with the window open"
intact "uninstalled with the window open" "$root_windows"
"$wine" "$installer" /S && fail "the installer succeeded with the window open"
intact "installed again with the window open" "$root_windows"
drive close "$window" && drive gone "$window" || fail "the window does not close"
# ulvar-convert.exe held as running.
held=$(drive suspended "$root_windows\\bin\\ulvar-convert.exe") || fail "ulvar-convert.exe does not start"
uninstall_in_place "$root_windows" && fail "the uninstaller succeeded with ulvar-convert.exe running"
intact "uninstalled with ulvar-convert.exe running" "$root_windows"
"$wine" "$root/Uninstall.exe"
drive click "$removal" "Удалить" || fail "the uninstaller shows no «Удалить»"
box=$(drive box)
[ "$box" = "$removal | Ulvar конвертер сейчас запущен:
    ulvar-convert.exe в командной строке

Закройте его и нажмите «Повторить». «Отмена» прервёт удаление, ничего не удалив." ] ||
  fail "the uninstaller, ulvar-convert.exe running, says [$box]"
drive end "$held" || fail "ulvar-convert.exe does not end"
drive answer 4 || fail "the uninstaller asks nothing to retry"
page_with "$removal" "Удаление программы успешно завершено." || fail "the uninstaller, retried, shows [$page]"
drive click "$removal" "Закрыть"
drive gone "$removal"
nothing_left "the uninstaller after the program was closed"

# Send To is the installing user's own folder: an install, a reinstall by
# another user, and that user's uninstall leave no «Ulvar конвертер» in
# either's Send To.
other_send_to_windows='C:\users\other\AppData\Roaming\Microsoft\Windows\SendTo\Ulvar конвертер.lnk'
other_send_to=$(unix_path "$other_send_to_windows")
as_user() {  # name: whose Send To folder the shell gives from now on
  local shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
  local send_to_folder="C:\\users\\$1\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"
  local value=$send_to_folder
  [ "$1" != "$user" ] || value='%USERPROFILE%\AppData\Roaming\Microsoft\Windows\SendTo'
  mkdir -p "$(unix_path "$send_to_folder")"
  "$wine" reg add "$shell_folders\\User Shell Folders" /v SendTo /t REG_EXPAND_SZ /d "$value" /f >/dev/null 2>&1
  "$wine" reg add "$shell_folders\\Shell Folders" /v SendTo /d "$send_to_folder" /f >/dev/null 2>&1
}
"$wine" "$installer" /S || fail "the installer failed"
as_user other
"$wine" "$installer" /S || fail "another user's reinstall failed"
[ -f "$other_send_to" ] || fail "the other user's reinstall put no «Ulvar конвертер» in that user's «Отправить»"
uninstall "another user" "$root_windows"
as_user "$user"
[ ! -e "$send_to" ] || fail "another user's uninstall left «Ulvar конвертер» in the installing user's «Отправить»"
[ ! -e "$other_send_to" ] || fail "the uninstall left «Ulvar конвертер» in its own user's «Отправить»"
rm -rf "$WINEPREFIX/drive_c/users/other"
nothing_left "another user's uninstall"

# A reinstall, its last page cancelled: the installed version stays whole.
"$wine" "$installer" /S || fail "the installer failed"
"$wine" "$installer" &
setup_run=$!
if asked=$(drive box 3); then
  fail "the reinstall asks before its pages: [$asked]"
  drive answer 6
fi
drive click "$setup" "Далее >"
page_with "$setup" "Edit: " && grep -qxF "Edit: $root_windows" <<<"$page" ||
  fail "the reinstall offers another folder than the installed one: $page"
drive click "$setup" "Далее >"
page_with "$setup" "Установить" || fail "the reinstall's last page is not there: $page"
drive click "$setup" "Отмена"
box=$(drive box)
drive answer 6
[ "$box" = "$setup | Вы действительно хотите отменить установку Ulvar конвертер?" ] || fail "cancelling asks [$box]"
setup_ended "a reinstall cancelled at its last page"
intact "a reinstall cancelled at its last page" "$root_windows"

# A reinstall through its pages with the window open: the installer asks to
# close it and goes on once it is; the finish page offers to start the
# window, which starts in the documents.
"$wine" start "$menu_windows\\Ulvar конвертер.lnk"
drive show "$window" >/dev/null || fail "the window does not start from the Start menu"
"$wine" "$installer" &
setup_run=$!
drive click "$setup" "Далее >"
page_with "$setup" "Edit: "
drive click "$setup" "Далее >"
page_with "$setup" "Установить"
drive click "$setup" "Установить"
box=$(drive box)
[ "$box" = "$setup | Ulvar конвертер сейчас запущен:
    окно программы (ulvar-converter.exe)

Закройте его и нажмите «Повторить». «Отмена» прервёт установку, ничего не изменив." ] ||
  fail "the installer, the window open, says [$box]"
drive close "$window" && drive gone "$window" || fail "the window does not close"
drive answer 4 || fail "the installer asks nothing to retry"
page_with "$setup" "Button: &Готово" || fail "the reinstall does not finish: $page"
grep -qxF "[x] Запустить Ulvar конвертер" <<<"$page" || fail "the finish page does not offer to start the window: $page"
drive click "$setup" "Готово"
setup_ended "a reinstall through its pages"
convert_in_window "the window from the finish page" письмо2
drive close "$window" && drive gone "$window"
intact "a reinstall through its pages" "$root_windows"

# A folder holding the user's own files, in the folders the program uses:
# the program goes into a folder of its own inside it (and the version
# before, in Program Files, goes once the new one is in place), and the
# user's files stay as they were through the install and the uninstall.
mine_windows="C:\\users\\$user\\Tools"
mine=$(unix_path "$mine_windows")
own_windows="$mine_windows\\Ulvar converter"
mkdir -p "$mine/bin"
printf 'Мои заметки\r\n' >"$mine/bin/README.txt"
printf 'Моя лицензия\r\n' >"$mine/bin/LICENSE.txt"
# The user's files, by name and content, the program's own folder apart.
users_files() { (cd "$mine" && find . -path './Ulvar converter' -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum); }
before=$(users_files)
"$wine" "$installer" /S "/D=$mine_windows" || fail "the installer failed for a folder holding the user's files"
[ "$(users_files)" = "$before" ] || fail "the installer changed the user's files: $(users_files)"
intact "installed into a folder holding the user's files" "$own_windows"
[ ! -e "$root" ] || fail "the version before is left: $(ls -R "$root")"
uninstall "installed into a folder holding the user's files" "$own_windows"
[ "$(users_files)" = "$before" ] || fail "the uninstaller changed the user's files: $(users_files)"
nothing_left "the uninstaller of an install into a folder holding the user's files"
# Its own folder inside taken too: refused, nothing written.
mkdir -p "$mine/Ulvar converter"
printf 'Ещё заметки\r\n' >"$mine/Ulvar converter/notes.txt"
all_files() { (cd "$mine" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum); }
before=$(all_files)
"$wine" "$installer" /S "/D=$mine_windows" && fail "the installer took a folder whose own folder holds the user's files"
[ "$(all_files)" = "$before" ] || fail "the refused installer changed the user's files: $(all_files)"
[ ! -e "$menu" ] && ! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || fail "the refused installer installed"
# Through the pages: the refusal, then where the program would go.
"$wine" "$installer" &
setup_run=$!
drive click "$setup" "Далее >"
page_with "$setup" "Edit: "
drive type "$setup" "$mine_windows"
drive click "$setup" "Далее >"
box=$(drive box)
drive answer 1
[ "$box" = "$setup | В папке «$mine_windows» уже есть файлы, и в её папке «Ulvar converter» тоже. Программа не устанавливается туда, где может заменить чужие файлы: выберите пустую или новую папку." ] ||
  fail "the installer refuses a folder saying [$box]"
rm -r "$mine/Ulvar converter"
drive click "$setup" "Далее >"
box=$(drive box)
drive answer 2
[ "$box" = "$setup | В папке «$mine_windows» уже есть файлы. Чтобы не заменить ни один из них, программа будет установлена в свою папку внутри неё:

$own_windows" ] || fail "the installer takes a folder holding the user's files saying [$box]"
page_with "$setup" "Edit: " || fail "the installer left its folder page"
drive click "$setup" "Отмена"
drive box >/dev/null
drive answer 6
setup_ended "an install into a folder holding the user's files"
rm -rf "$mine"
nothing_left "a cancelled install"

[ "$failures" -eq 0 ] && echo "packages ok"
exit $((failures > 0))
