#!/usr/bin/env bash
# Converts a batch while memory runs out at every point in turn: a library
# put before the C library (failing_allocation.cpp) fails the K-th
# allocation after the first new file, or K and the one after it (on tmpfs),
# or every allocation from K on, swept over K until the batch ends before it.
# The batch of five files runs in groups of three (a limit of 12
# descriptors), on a tmpfs (a file without a name), a FUSE pass-through (a hidden draft,
# linked) and a FAT image through FUSE (the output written under its own
# name), each mounted in a private mount namespace. After every run:
# - the status is 0 or 1, never a signal, and the run ends (within a minute);
# - each file has exactly one outcome, its success line or the two lines
#   "Ошибка: Out of memory" and "Не хватило памяти.", and nothing else is
#   printed but the batch's counts at the end, which agree with them; the
#   status is 0 exactly when every file was converted;
# - every output present is whole and has its success line;
# - the folder holds the inputs and those outputs, nothing else.
# Usage: memory_pressure_test.sh ULVAR_CONVERT FAILING_ALLOCATION_LIBRARY
# Where the machine cannot mount at all, prints "SKIP: <reason>" and exits
# 77; a disk kind that cannot be mounted alone is passed over with its reason.
set -euo pipefail
. "$(dirname "$0")/../support/private_mounts.sh"

if [ "${3:-}" != --inside ]; then
  program=$(realpath "$1")
  library=$(realpath "$2")
  # AddressSanitizer must be the first library loaded, and keeps its own
  # allocator: nothing put before it can fail an allocation.
  # (Read whole first: grep -q leaving early would fail the pipe.)
  libraries=$(ldd "$program" 2>/dev/null || true)
  case $libraries in *libasan*) skip "built with AddressSanitizer, which takes no allocator put before it" ;; esac
  require_private_mounts
  enter_private_mounts "$program" "$library"
fi

program=$1
library=$2
PATH=$PATH:/usr/sbin:/sbin
work=$(mktemp -d "${TMPDIR:-/tmp}/ulvar-memory.XXXXXX")
mounted=()
cleanup() {
  for point in "${mounted[@]}"; do fusermount -u "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

files=(f1.txt f2.txt f3.txt f4.txt f5.txt)
oom1="Ошибка: Out of memory"
oom2="Не хватило памяти."

# "1 файл", "2 файла", "5 файлов" for the count $1.
files_text() {
  case $1 in
    1) echo "1 файл" ;;
    2 | 3 | 4) echo "$1 файла" ;;
    *) echo "$1 файлов" ;;
  esac
}

# The counts a batch of $1 files converted and $2 out of memory ends with.
summary_of() {
  [ "$1" -eq 0 ] || echo "Конвертировано: $(files_text "$1")"
  if [ "$2" -gt 0 ]; then
    echo "Не конвертировано из-за ошибки: $(files_text "$2")"
    echo "  Не хватило памяти — $(files_text "$2")"
  fi
}

# Lays the batch out afresh in $1.
lay_out() {
  local folder=$1 name
  rm -rf "${folder:?}"/* "$folder"/.[!.]* 2>/dev/null || true
  for name in "${files[@]}"; do printf 'text of %s' "$name" >"$folder/$name"; done
}

# Runs the batch in $1 with the failures of $2 ("K N"); prints the status.
run_batch() {
  local folder=$1 first count status=0
  read -r first count <<<"$2"
  rm -f "$work/failed"
  (cd "$folder" && ulimit -n 12 &&
    exec timeout 60 env LD_PRELOAD="$library" ULVAR_FAIL_ALLOCATION="$first" ULVAR_FAIL_ALLOCATIONS="$count" \
      ULVAR_FAIL_ALLOCATION_LOG="$work/failed" "$program" "${files[@]}") >"$work/out" 2>"$work/err" || status=$?
  echo "$status"
}

# Checks the run just made in $2, called $1, that ended with status $3.
check_run() {
  local label=$1 folder=$2 status=$3 name converted=0 expected=""
  [ "$status" -eq 0 ] || [ "$status" -eq 1 ] || fail "$label: status $status: $(cat "$work/err")"
  for name in "${files[@]}"; do
    local said_out said_err
    said_out=$(grep -F "$name: " "$work/out" || true)
    said_err=$(grep -F "$name: " "$work/err" || true)
    if [ "$said_out" = "$name: Файл успешно конвертирован в ${name%.txt}_converted.txt" ] && [ -z "$said_err" ]; then
      [ "$(cat "$folder/${name%.txt}_converted.txt" 2>/dev/null)" = "text of $name  "$'\r' ] ||
        fail "$label: ${name%.txt}_converted.txt is reported but not whole"
      converted=$((converted + 1))
      expected+="${name%.txt}_converted.txt "
    elif [ -z "$said_out" ] && [ "$said_err" = "$name: $oom1"$'\n'"$name: $oom2" ]; then
      [ ! -e "$folder/${name%.txt}_converted.txt" ] || fail "$label: ${name%.txt}_converted.txt is there unreported"
    else
      fail "$label: $name has not one outcome: [$said_out] [$said_err]"
    fi
    expected+="$name "
  done
  local others counts
  others=$(cat "$work/out" "$work/err" | grep -vE "^f[1-5]\.txt: " || true)
  counts=$(summary_of "$converted" $((${#files[@]} - converted)))
  [ "$others" = "$counts" ] || fail "$label: printed besides the files' outcomes: [$others], not [$counts]"
  if [ "$converted" -eq "${#files[@]}" ]; then
    [ "$status" -eq 0 ] || fail "$label: every file converted, status $status"
  else
    [ "$status" -eq 1 ] || fail "$label: $converted of ${#files[@]} converted, status $status"
  fi
  local left
  left=$(cd "$folder" && ls -A | LC_ALL=C sort | tr '\n' ' ')
  expected=$(printf '%s\n' $expected | LC_ALL=C sort | tr '\n' ' ')
  [ "$left" = "$expected" ] || fail "$label: the folder holds $left, not $expected"
}

# Sweeps the failure over every allocation of the batch on the disk at $2,
# called $1, for each count of failures in a row after it: one, two (the
# reserve spent, then taken again in vain), every one from K on.
sweep_disk() {
  local disk=$1 folder=$2 counts=$3 count first status runs=0 failing=0
  for count in $counts; do
    first=1
    while :; do
      lay_out "$folder"
      status=$(run_batch "$folder" "$first $count")
      check_run "$disk, allocation $first (x$count)" "$folder" "$status"
      runs=$((runs + 1))
      [ -e "$work/failed" ] || break
      grep -q "$oom1" "$work/err" && failing=$((failing + 1))
      first=$((first + 1))
      [ "$first" -le 5000 ] || fail "$disk: the batch never ended before the failure"
    done
    # The sweep reached the batch's end, past a good many allocations.
    [ "$first" -gt 20 ] || fail "$disk: only $first allocations after the first draft"
  done
  [ "$failing" -gt 0 ] || fail "$disk: no run told of memory running out"
  echo "$disk: $runs runs, $failing told of memory running out"
}

mkdir "$work/tmpfs"
mount -t tmpfs -o size=4m tmpfs "$work/tmpfs"
mounted+=("$work/tmpfs")
sweep_disk tmpfs "$work/tmpfs" "1 2 1000000"

mkdir "$work/plain" "$work/bindfs"
if ! command -v bindfs >/dev/null; then
  echo "FUSE pass-through: not tried, no bindfs (scripts/install-deps.sh installs it)"
elif bindfs "$work/plain" "$work/bindfs" 2>"$work/said"; then
  mounted+=("$work/bindfs")
  # Two in a row takes the same ways on every disk: once is enough.
  sweep_disk "FUSE pass-through (bindfs)" "$work/bindfs" "1 1000000"
else
  echo "FUSE pass-through: not mounted: $(cat "$work/said")"
fi

mkdir "$work/fat"
if ! command -v mkfs.vfat >/dev/null || ! command -v fusefat >/dev/null; then
  echo "FAT: not tried, no mkfs.vfat or fusefat (scripts/install-deps.sh installs them)"
elif truncate -s 4M "$work/fat.img" && mkfs.vfat "$work/fat.img" >/dev/null &&
  fusefat -o rw+ "$work/fat.img" "$work/fat" >"$work/said" 2>&1; then
  mounted+=("$work/fat")
  sweep_disk "FAT (fusefat)" "$work/fat" "1 1000000"
else
  echo "FAT: not mounted: $(cat "$work/said")"
fi
