#!/usr/bin/env bash
# Converts files on the kinds of disk people keep their files on, each
# mounted afresh in a private mount namespace: a FAT and an exFAT image
# through FUSE (no nameless files, no second names, no renaming without
# replacing: the output is written under its own name), a FUSE pass-through
# of a plain folder (no nameless files: a hidden draft, linked), and tmpfs (a
# file without a name). On each, outputs with a plain, a Cyrillic and a
# 250-byte name are made, a second run is refused without touching the first
# output, a folder is converted and converted again, and a run ended by
# SIGINT, SIGTERM or SIGHUP while it flushes leaves nothing behind; another
# program making the output's name during a run gets the run to say that the
# output exists. A small tmpfs made read-only, then full, gets the cause of
# its refusal said.
# Usage: disks_test.sh ULVAR_CONVERT
# Where the machine cannot mount at all (not root, no /dev/fuse, no mount
# namespaces), prints "SKIP: <reason>" and exits 77; a disk kind that cannot
# be mounted alone is passed over with its reason printed.
set -euo pipefail
. "$(dirname "$0")/../support/private_mounts.sh"

if [ "${2:-}" != --inside ]; then
  program=$(realpath "$1")
  require_private_mounts
  enter_private_mounts "$program"
fi

program=$1
# mkfs.vfat, mkfs.exfat and mount.exfat-fuse live in sbin, which a test's
# PATH may lack.
PATH=$PATH:/usr/sbin:/sbin
work=$(mktemp -d "${TMPDIR:-/tmp}/ulvar-disks.XXXXXX")
mounted=()
loops=()
cleanup() {
  for point in "${mounted[@]}"; do fusermount -u "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# 236 letters and ".txt": the output's name, with "_converted", is 250 bytes.
long=$(printf 'a%.0s' {1..236})
printf 'abcdefgh  \r\n' >"$work/expected"

# Converts the three names on the disk at $2, called $1.
convert_names() {
  local label=$1 folder=$2 stem made=()
  for stem in book "книга" "$long"; do
    # fusefat takes ASCII names only: what the disk refuses to hold cannot
    # be converted there either.
    if ! printf 'abcdefgh' 2>"$work/said" >"$folder/$stem.txt"; then
      echo "$label cannot hold the name ${stem:0:20}.txt: $(sed 's/.*: //' "$work/said")"
      continue
    fi
    made+=("$stem.txt" "${stem}_converted.txt")
    "$program" "$folder/$stem.txt" >"$work/said" 2>&1 || fail "$label, ${stem:0:20}: $(cat "$work/said")"
    cmp -s "$work/expected" "$folder/${stem}_converted.txt" || fail "$label, ${stem:0:20}: the output differs"
    if "$program" "$folder/$stem.txt" >"$work/said" 2>&1; then fail "$label, ${stem:0:20}: a second run replaced the output"; fi
    grep -q "уже существует" "$work/said" || fail "$label, ${stem:0:20}: a second run said $(cat "$work/said")"
    cmp -s "$work/expected" "$folder/${stem}_converted.txt" || fail "$label, ${stem:0:20}: a second run changed the output"
  done
  local left expected
  left=$(cd "$folder" && ls -A | LC_ALL=C sort | tr '\n' ' ')
  expected=$(printf '%s\n' "${made[@]}" | LC_ALL=C sort | tr '\n' ' ')
  [ "$left" = "$expected" ] || fail "$label: the folder holds $left"
}

# Converts a batch of 40 files at once on the disk at $2, called $1, one of
# them refused and one whose output exists already: every other output is
# whole, the refused and the existing are reported as alone, and nothing
# else is left.
convert_batch() {
  local label=$1 folder=$2 i names=()
  mkdir "$folder/batch"
  for i in $(seq 10 49); do
    printf 'abcdefgh' >"$folder/batch/f$i.txt"
    names+=("f$i.txt")
  done
  printf '\x00\x01\x02\x03\x04\x05\x06\x07' >"$folder/batch/f20.txt"
  printf 'kept' >"$folder/batch/f30_converted.txt"
  local status=0
  (cd "$folder/batch" && "$program" "${names[@]}") >"$work/said" 2>"$work/errors" || status=$?
  [ "$status" -eq 1 ] || fail "$label, batch: exit status $status"
  [ "$(grep -c 'успешно конвертирован' "$work/said")" -eq 38 ] || fail "$label, batch: $(cat "$work/said")"
  grep -q '^f20.txt: Неизвестный формат файла!$' "$work/errors" || fail "$label, batch: $(cat "$work/errors")"
  grep -q '^f30.txt: Файл f30_converted.txt уже существует!$' "$work/errors" || fail "$label, batch: $(cat "$work/errors")"
  [ "$(cat "$folder/batch/f30_converted.txt")" = kept ] || fail "$label, batch: an existing output was changed"
  for i in $(seq 10 49); do
    [ "$i" = 20 ] || [ "$i" = 30 ] || cmp -s "$work/expected" "$folder/batch/f${i}_converted.txt" ||
      fail "$label, batch: f${i}_converted.txt differs"
  done
  [ "$(ls -A "$folder/batch" | wc -l)" -eq 79 ] || fail "$label, batch: the folder holds $(ls -A "$folder/batch")"
  # Left there: fusefat removes no folder.
}

# Converts a folder on the disk at $2, called $1, as a folder given to the
# program: the listing the disk gives (FUSE may give no entry's kind) takes
# its texts, .TXT too, and its subfolder's, and passes over a hidden one;
# run again, it skips the outputs as an earlier run's and converts nothing.
convert_folder() {
  local label=$1 folder=$2 status=0
  mkdir -p "$folder/tree/sub"
  printf 'abcdefgh' >"$folder/tree/a.txt"
  printf 'abcdefgh' >"$folder/tree/sub/B.TXT"
  printf 'abcdefgh' >"$folder/tree/.hidden.txt"
  "$program" "$folder/tree" >"$work/said" 2>"$work/errors" || status=$?
  [ "$status" -eq 0 ] || fail "$label, folder: exit status $status: $(cat "$work/errors")"
  [ "$(cat "$work/errors")" = "Конвертировано: 2 файла" ] || fail "$label, folder: $(cat "$work/errors")"
  cmp -s "$work/expected" "$folder/tree/a_converted.txt" || fail "$label, folder: a_converted.txt differs"
  cmp -s "$work/expected" "$folder/tree/sub/B_converted.TXT" || fail "$label, folder: B_converted.TXT differs"
  [ ! -e "$folder/tree/.hidden_converted.txt" ] || fail "$label, folder: the hidden file was converted"
  status=0
  "$program" "$folder/tree" >"$work/said" 2>"$work/errors" || status=$?
  [ "$status" -eq 1 ] && [ "$(grep -c 'Файл пропущен' "$work/said")" -eq 2 ] ||
    fail "$label, folder run again: exit status $status: $(cat "$work/said" "$work/errors")"
  [ "$(cd "$folder/tree" && find . | LC_ALL=C sort | tr '\n' ' ')" = \
    ". ./.hidden.txt ./a.txt ./a_converted.txt ./sub ./sub/B.TXT ./sub/B_converted.TXT " ] ||
    fail "$label, folder: the tree holds $(cd "$folder/tree" && find .)"
}

# Ends a run with the signal $3 while its flush number $4 is held (strace
# delays it), on the disk at $2, called $1; nothing of the run may be left.
signal_at_flush() {
  local label=$1 folder=$2 signal=$3 flush=$4
  rm -f "$folder/signal.txt" "$folder/signal_converted.txt"
  printf 'abcdefgh' >"$folder/signal.txt"
  local before
  before=$(cd "$folder" && ls -A | LC_ALL=C sort | tr '\n' ' ')
  rm -f "$work/trace"
  # A shell starts a background job with SIGINT and SIGQUIT ignored, which
  # the program would respect; a user's Ctrl+C finds them at their default.
  env --default-signal=INT,QUIT strace -f -qq -o "$work/trace" -e trace=fsync -e inject=fsync:delay_enter=500000:when="$flush" \
    "$program" "$folder/signal.txt" >/dev/null 2>&1 &
  # The line strace writes as the held flush begins names the run's process.
  local tracer=$! child="" tries
  for tries in $(seq 200); do
    child=$(awk '/^[0-9]+ +fsync\(/ { n++; if (n == '"$flush"') { print $1; exit } }' "$work/trace" 2>/dev/null || true)
    [ -n "$child" ] && break
    sleep 0.05
  done
  [ -n "$child" ] || fail "$label: the run under strace never flushed"
  kill -s "$signal" "$child"
  { wait "$tracer"; } 2>/dev/null || true
  local left
  left=$(cd "$folder" && ls -A | LC_ALL=C sort | tr '\n' ' ')
  [ "$left" = "$before" ] || fail "$label, SIG$signal at flush $flush: the folder holds $left"
  rm -f "$folder/signal.txt"
}

# Another program makes the output's name while a run reads its input (the
# read held by strace), on the disk at $2, called $1: the run says that the
# output exists, as on every disk, and leaves it as the other program made it.
name_taken_during_run() {
  local label=$1 folder=$2
  printf 'abcdefgh' >"$folder/taken.txt"
  rm -f "$work/trace"
  # LeakSanitizer cannot look at a traced process: off, in a sanitizer build.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -o "$work/trace" -P "$folder/taken.txt" -e trace=pread64 \
    -e inject=pread64:delay_enter=500000:when=1 "$program" "$folder/taken.txt" >"$work/said" 2>&1 &
  local tracer=$! tries status=0
  for tries in $(seq 200); do
    grep -q 'pread64(' "$work/trace" 2>/dev/null && break
    sleep 0.05
  done
  grep -q 'pread64(' "$work/trace" 2>/dev/null || fail "$label: the run under strace never read its input"
  printf 'theirs' >"$folder/taken_converted.txt"
  wait "$tracer" || status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$work/said")" = "Файл $folder/taken_converted.txt уже существует!" ] ||
    fail "$label, name taken during the run: exit status $status, $(cat "$work/said")"
  [ "$(cat "$folder/taken_converted.txt")" = theirs ] || fail "$label, name taken during the run: their file changed"
  rm -f "$folder/taken.txt" "$folder/taken_converted.txt"
}

# Runs every check on the disk at $2, called $1, ending a run with each
# signal named after it at its first flush, when the draft or the output
# under its own name has its bytes but is not yet published.
check_disk() {
  local label=$1 folder=$2 signal
  shift 2
  convert_names "$label" "$folder"
  convert_batch "$label" "$folder"
  convert_folder "$label" "$folder"
  if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
    for signal in "$@"; do signal_at_flush "$label" "$folder" "$signal" 1; done
    name_taken_during_run "$label" "$folder"
  else
    echo "$label: no signal checks, strace cannot trace here"
  fi
  echo "$label: converted"
}

# Runs the program on $2 and expects exit status 1 and the message $3, for
# the check called $1.
expect_refusal() {
  local label=$1 input=$2 message=$3 status=0
  "$program" "$input" >"$work/said" 2>&1 || status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$work/said")" = "$message" ] || fail "$label: exit status $status, $(cat "$work/said")"
}

# Prints why a disk kind cannot be tried when one of the tools it needs,
# named after $1, is missing.
missing_tool() {
  local label=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    echo "$label: not tried, no $tool (scripts/install-deps.sh installs it)"
    return 0
  done
  return 1
}

# tmpfs: a file without a name.
mkdir "$work/tmpfs"
mount -t tmpfs -o size=4m tmpfs "$work/tmpfs"
mounted+=("$work/tmpfs")
check_disk tmpfs "$work/tmpfs" TERM

# A disk that refuses the output: the failure's line, and its cause in
# Russian under it. A small tmpfs made read-only, then full.
mkdir "$work/small"
mount -t tmpfs -o size=64k tmpfs "$work/small"
mounted+=("$work/small")
printf 'abcdefgh' >"$work/small/book.txt"
mount -o remount,ro "$work/small"
expect_refusal "read-only disk" "$work/small/book.txt" "Ошибка: Cannot create file $work/small/book_converted.txt
Диск защищён от записи или открыт только для чтения."
mount -o remount,rw "$work/small"
head -c 1M /dev/zero >"$work/small/filler" 2>/dev/null || true
expect_refusal "full disk" "$work/small/book.txt" "Ошибка: Stream write error
На диске не осталось места или исчерпана квота пользователя."
[ "$(ls -A "$work/small" | tr '\n' ' ')" = "book.txt filler " ] || fail "full disk: the folder holds $(ls -A "$work/small")"
echo "refusing disks: their causes said"

# A FUSE pass-through: a hidden draft, linked.
mkdir "$work/plain" "$work/bindfs"
if missing_tool "FUSE pass-through" bindfs; then
  :
elif bindfs "$work/plain" "$work/bindfs" 2>"$work/said"; then
  mounted+=("$work/bindfs")
  check_disk "FUSE pass-through (bindfs)" "$work/bindfs" INT TERM HUP
else
  echo "FUSE pass-through: not mounted: $(cat "$work/said")"
fi

# FAT through FUSE: written under its own name.
mkdir "$work/fat"
if missing_tool FAT mkfs.vfat fusefat; then
  :
elif truncate -s 4M "$work/fat.img" && mkfs.vfat "$work/fat.img" >/dev/null &&
  fusefat -o rw+ "$work/fat.img" "$work/fat" >"$work/said" 2>&1; then
  mounted+=("$work/fat")
  check_disk "FAT (fusefat)" "$work/fat" INT TERM HUP
else
  echo "FAT: not mounted: $(cat "$work/said")"
fi

# exFAT through FUSE, which as root takes a block device: a loop device.
mkdir "$work/exfat"
if missing_tool exFAT mkfs.exfat mount.exfat-fuse losetup; then
  :
elif truncate -s 4M "$work/exfat.img" && mkfs.exfat "$work/exfat.img" >/dev/null &&
  loop=$(losetup -f --show "$work/exfat.img" 2>"$work/said"); then
  loops+=("$loop")
  if mount.exfat-fuse "$loop" "$work/exfat" >"$work/said" 2>&1; then
    mounted+=("$work/exfat")
    check_disk "exFAT (exfat-fuse)" "$work/exfat" HUP
  else
    echo "exFAT: not mounted: $(cat "$work/said")"
  fi
else
  echo "exFAT: no loop device: $(cat "$work/said")"
fi
