#!/usr/bin/env bash
# ulvar-convert.exe run under Wine as a user runs it, with its output
# redirected: the bytes of the files it writes, its UTF-8 messages and its
# exit statuses, Cyrillic names and names outside Windows-1251 included.
# Usage: ulvar_convert_test.sh PROGRAM.exe WINE
set -uo pipefail
program=$1
wine=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs the program; sets out, err and status.
run() {
  out=$("$wine" "$program" "$@" 2>"$folder/.err")
  status=$?
  err=$(cat "$folder/.err")
}
expect() {  # label expected-status expected-out expected-err
  [ "$status" = "$2" ] || fail "$1: exit status $status, not $2"
  [ "$out" = "$3" ] || fail "$1: standard output [$out], not [$3]"
  [ "$err" = "$4" ] || fail "$1: standard error [$err], not [$4]"
}

# «Привет» CR LF «мир» in Windows-1251, and what the conversion makes of it.
printf '\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0' >book.txt
converted=$(printf '\xCF\xF0\xE8\xE2\xE5\xF2  \xEC\xE8\xF0  \r\n' | od -An -tx1)

run book.txt
expect "converted" 0 "Файл успешно конвертирован в book_converted.txt" ""
[ "$(od -An -tx1 book_converted.txt)" = "$converted" ] || fail "converted: the output's bytes differ"

cp book.txt книга.txt
run книга.txt
expect "Cyrillic name" 0 "Файл успешно конвертирован в книга_converted.txt" ""
[ "$(od -An -tx1 книга_converted.txt)" = "$converted" ] || fail "Cyrillic name: the output's bytes differ"

run book.txt
expect "output exists" 1 "" "Файл book_converted.txt уже существует!"

# Win32 drops the spaces and dots that end a name: the path as typed finds
# the file, and the output is named from the file it found.
for pair in "trail.txt |trail" "dot.txt.|dot" "мix.txt . .|мix"; do
  typed=${pair%|*}
  found=${pair#*|}
  cp book.txt "$found.txt"
  run "$typed"
  expect "typed as [$typed]" 0 "Файл успешно конвертирован в ${found}_converted.txt" ""
  [ "$(od -An -tx1 "${found}_converted.txt" 2>/dev/null)" = "$converted" ] || fail "typed as [$typed]: no output"
done
[ -z "$(ls -A | grep -v -x -e .err -e book.txt -e book_converted.txt -e книга.txt -e книга_converted.txt \
  -e trail.txt -e trail_converted.txt -e dot.txt -e dot_converted.txt -e мix.txt -e мix_converted.txt)" ] ||
  fail "stray files: $(ls -A | tr '\n' ' ')"
for name in book_converted.txt trail_converted.txt; do
  attributes=$("$wine" cmd /c attrib "$name" 2>/dev/null | tr -d '\r')
  [ "${attributes:0:9}" = "A        " ] || fail "$name: attributes [${attributes:0:9}], not only A"
done

# The longest names a folder takes: the output's name of 250 characters
# (and the draft's, which does not grow with it) are taken too.
long=$(printf 'n%.0s' $(seq 236))
cp book.txt "$long.txt"
run "$long.txt"
expect "output name of 250 characters" 0 "Файл успешно конвертирован в ${long}_converted.txt" ""
[ "$(od -An -tx1 "${long}_converted.txt" 2>/dev/null)" = "$converted" ] || fail "long name: no output"
rm -f "$long.txt" "${long}_converted.txt"

run nope.txt
expect "missing" 1 "" "Файл nope.txt не найден!
Файла с таким именем в папке нет."

mkdir folder
run folder
expect "a folder with no text" 1 "" "Файлов для конвертации не найдено"
rmdir folder

# A folder gives its texts, .TXT too, and its subfolders', in the order of
# the user's language, case apart; a hidden file is passed over. Run again,
# the outputs are skipped as an earlier run's.
mkdir -p tree/sub
cp book.txt tree/b.txt
cp book.txt tree/A.TXT
cp book.txt tree/sub/c.txt
cp book.txt tree/notes.md
cp book.txt tree/hidden.txt
"$wine" cmd /c attrib +h 'tree\hidden.txt' >/dev/null 2>&1
run tree
expect "a folder" 0 "tree\A.TXT: Файл успешно конвертирован в tree\A_converted.TXT
tree\b.txt: Файл успешно конвертирован в tree\b_converted.txt
tree\sub\c.txt: Файл успешно конвертирован в tree\sub\c_converted.txt" "Конвертировано: 3 файла"
[ ! -e tree/hidden_converted.txt ] || fail "a folder: its hidden file was converted"
run tree
[ "$status" = 1 ] && [ "$(grep -c 'Файл пропущен: это результат конвертации файла' <<<"$out")" = 3 ] &&
  [ "${err#*$'\n'*$'\n'*$'\n'}" = "Не конвертировано, результат уже существует: 3 файла
Пропущено, это результаты прежней конвертации: 3 файла" ] ||
  fail "a folder run again: exit status $status, [$out] [$err]"
[ -z "$(find tree -name '*_converted_converted*')" ] || fail "a folder run again: an output was converted again"
rm -rf tree

cp book.txt 日本.txt
run 日本.txt
expect "name outside Windows-1251" 1 "" \
  "Имя файла нельзя передать в Windows-1251: в нём есть символы, которых в ней нет"
[ ! -e 日本_converted.txt ] && [ ! -e ??_converted.txt ] || fail "a name outside Windows-1251 was written"

# «Привет, мир! Как дела?» in KOI8-R.
printf '\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xEB\xC1\xCB \xC4\xC5\xCC\xC1?' >koi.txt
run koi.txt
expect "KOI8-R, with the reason" 1 "" "Неизвестный формат файла!
Формат KOI-8 программой не поддерживается"

run --detect book.txt
expect "detection" 0 "book.txt	Win1251" ""

# As the system's own programs do, /? shows the help; after "--" it is a
# name again, which Windows cannot have.
run '/?'
[ "$status" = 0 ] && [ "${out%%$'\n'*}" = "Использование: ulvar-convert [--detect] ФАЙЛ..." ] && [ -z "$err" ] ||
  fail "/?: exit status $status, first line [${out%%$'\n'*}], standard error [$err]"
run -- '/?'
[ "$status" = 1 ] && [ -z "$out" ] || fail "-- /?: exit status $status, standard output [$out]"

run --version
expect "version" 0 "ulvar-convert 2.0.0.0" ""

run --frobnicate
expect "unknown option" 2 "" "ulvar-convert: неизвестный параметр «--frobnicate»
Справка: ulvar-convert --help"

# Wildcards, which cmd passes through as typed: the program expands them
# against the folder, in name order, on the long names only (notes.txt1,
# whose short name NOTES~1.TXT matches *.txt for FindFirstFile, is not
# taken), files only. A pattern that matches nothing is a file not found.
mkdir wild
cd wild
for name in жук ёж еда; do cp ../book.txt "$name.txt"; done
cp ../book.txt notes.txt1
mkdir папка.txt dir
cp ../book.txt dir/а.txt
run '*.txt'
expect "wildcard" 0 "еда.txt: Файл успешно конвертирован в еда_converted.txt
ёж.txt: Файл успешно конвертирован в ёж_converted.txt
жук.txt: Файл успешно конвертирован в жук_converted.txt" "Конвертировано: 3 файла"
[ ! -e notes.txt_converted.xt1 ] || fail "wildcard: notes.txt1 was taken for *.txt"
run --detect '?ж.txt' 'dir\*' 'ЕДА.*'
expect "wildcards with a folder, in any case" 0 "ёж.txt	Win1251
dir\а.txt	Win1251
еда.txt	Win1251" ""
run '*.doc'
expect "a pattern that matches nothing" 1 "" "Файл *.doc не найден!
Такое имя файла недопустимо."
# A folder whose full path is past the 260 characters of MAX_PATH.
deep=$(printf 'д%.0s' $(seq 100))/$(printf 'п%.0s' $(seq 100))/$(printf 'ф%.0s' $(seq 100))
mkdir -p "$deep"
cp ../book.txt "$deep/х.txt"
run --detect "${deep//\//\\}\\*.txt"
expect "a pattern in a folder past MAX_PATH" 0 "${deep//\//\\}\\х.txt	Win1251" ""
# In double quotes a pattern is taken as it is, as the C runtime leaves it;
# quotes around the folder alone leave the name's pattern free. cmd hands
# the program the command line as the batch file spells it.
printf '@"%s" --detect "*.txt" "dir"\\*.txt\r\n@exit /b %%errorlevel%%\r\n' \
  "$("$wine" winepath -w "$program" 2>/dev/null)" >quoted.cmd
out=$("$wine" cmd /c quoted.cmd 2>"$folder/.err")
status=$?
err=$(cat "$folder/.err")
expect "quoted" 1 "*.txt	Ошибка: не открыть файл!
dir\а.txt	Win1251" "*.txt: Такое имя файла недопустимо."
cd ..
# Options come only from what the user typed: a file named like one, which
# a wildcard stands for, is converted like any other.
for pair in "-h|_converted.-h" "--detect|--de_converted.ect"; do
  name=${pair%|*}
  mkdir options
  cp book.txt "options/$name"
  cd options
  run '*'
  expect "a match named $name" 0 "Файл успешно конвертирован в ${pair#*|}" ""
  cd ..
  rm -rf options
done

[ "$failures" -eq 0 ] && echo "ulvar-convert.exe ok"
exit $((failures > 0))
