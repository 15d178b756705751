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

run nope.txt
expect "missing" 1 "" "Файл nope.txt не найден!"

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

[ "$failures" -eq 0 ] && echo "ulvar-convert.exe ok"
exit $((failures > 0))
