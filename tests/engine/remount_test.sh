#!/usr/bin/env bash
# One process converts a file on a disk, the disk is replaced under the same
# folder by one of another kind that the kernel gives the same device number,
# and the process converts again: what the file layer remembers of the first
# disk must not be applied to the second. Swaps a FUSE pass-through (a hidden
# draft, linked) for FAT through FUSE (neither links nor renames without
# replacing: written under its own name) and back, in a private mount
# namespace.
# Usage: remount_test.sh CONVERT_LINES (tests/support/convert_lines.cpp)
# Prints "SKIP: <reason>" and exits 77 where the machine cannot mount these
# disks, or where the kernel gives the second disk another number, so that
# the swap could not be told from two disks anyway.
set -euo pipefail
. "$(dirname "$0")/../support/private_mounts.sh"

if [ "${2:-}" != --inside ]; then
  program=$(realpath "$1")
  require_private_mounts
  PATH=$PATH:/usr/sbin:/sbin
  for tool in bindfs fusefat mkfs.vfat strace; do
    command -v "$tool" >/dev/null || skip "no $tool (scripts/install-deps.sh installs it)"
  done
  strace -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  enter_private_mounts "$program"
fi

program=$1
PATH=$PATH:/usr/sbin:/sbin
work=$(mktemp -d "${TMPDIR:-/tmp}/ulvar-remount.XXXXXX")
disk=$work/disk
cleanup() {
  [ -n "${COPROC_PID:-}" ] && kill "$COPROC_PID" 2>/dev/null
  fusermount -u "$disk" 2>/dev/null || umount -l "$disk" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$disk" "$work/plain"
truncate -s 4M "$work/fat.img"
mkfs.vfat "$work/fat.img" >/dev/null
printf 'abcdefgh  \r\n' >"$work/expected"

# Each mounts its disk at $disk and names it in $label.
mount_passthrough() {
  bindfs "$work/plain" "$disk" 2>"$work/said" || skip "bindfs: $(cat "$work/said")"
  label="the pass-through"
}
mount_fat() {
  fusefat -o rw+ "$work/fat.img" "$disk" >"$work/said" 2>&1 || skip "fusefat: $(cat "$work/said")"
  label=FAT
}

# Replaces the disk with the one mounted by $1, which must get the device
# number $2: the kernel gives the lowest free anonymous number, unless
# another mount takes it meanwhile, so a few tries are allowed.
swap_to() {
  local mount=$1 number=$2 tries
  for tries in 1 2 3 4 5; do
    fusermount -u "$disk" || fail "the disk stays busy: the process holds it open"
    "$mount"
    [ "$(stat -c %d "$disk")" = "$number" ] && return 0
  done
  skip "the kernel gave the new disk device $(stat -c %d "$disk"), not $number"
}

# Converts $1.txt on the disk in the running process; the output must be
# whole and nothing else of the run left.
convert() {
  local stem=$1 line said=""
  printf 'abcdefgh' >"$disk/$stem.txt"
  echo "$disk/$stem.txt" >&"${COPROC[1]}"
  while read -r line <&"${COPROC[0]}"; do
    [ "$line" = done ] && break
    said+="$line"
  done
  [ "$said" = "ShowInfo Файл успешно конвертирован в $disk/${stem}_converted.txt" ] ||
    fail "$stem on $label: the process said: ${said:-nothing}"
  cmp -s "$work/expected" "$disk/${stem}_converted.txt" || fail "$stem on $label: the output differs"
  local left
  left=$(cd "$disk" && ls -A | grep -v -e '\.txt$' -e '^$' || true)
  [ -z "$left" ] || fail "$stem on $label: the disk holds $left"
}

mount_passthrough
number=$(stat -c %d "$disk")
# strace shows how each output got its name.
coproc strace -f -qq -o "$work/trace" -e trace=openat,linkat,renameat2 "$program"
convert first
swap_to mount_fat "$number"
echo "FAT took device $number from the pass-through"
convert second
swap_to mount_passthrough "$number"
echo "the pass-through took device $number back from FAT"
convert third
# Back on a disk that links, the output is a draft linked to its name, not
# a file written under its name, which a kill could leave half written.
grep -q 'linkat(.*"third_converted.txt", 0) = 0' "$work/trace" ||
  fail "the third output was not linked: $(grep third_converted "$work/trace")"
echo "converted on each disk in one process"
