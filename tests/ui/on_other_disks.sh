#!/usr/bin/env bash
# Runs a window test with its temporary folders on a disk where a draft has
# a name for a while, mounted in a private mount namespace, so that what the
# test finds left behind is looked for where something could be:
#   bindfs  a FUSE pass-through (a hidden draft, linked);
#   fat     a FAT image through FUSE (the output written under its own name).
# Both are mounted with hard_remove: a file removed while the program holds
# it open goes at once, as on the system's own disks, rather than under a
# hidden name of FUSE's until it is closed, which a program ending at once
# leaves for FUSE to remove after the test has looked.
# Usage: on_other_disks.sh bindfs|fat TEST_PROGRAM [ARGUMENT...]
# Where the disk cannot be mounted, prints "SKIP: <reason>" and exits 77.
set -euo pipefail
. "$(dirname "$0")/../support/private_mounts.sh"

if [ "${!#}" != --inside ]; then
  require_private_mounts
  enter_private_mounts "$1" "$(realpath "$2")" "${@:3}"
fi
set -- "${@:1:$#-1}"
disk=$1
shift

PATH=$PATH:/usr/sbin:/sbin
work=$(mktemp -d "${TMPDIR:-/tmp}/ulvar-disks.XXXXXX")
mounted=""
cleanup() {
  [ -z "$mounted" ] || fusermount -u "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/disk"
case $disk in
  bindfs)
    command -v bindfs >/dev/null || skip "no bindfs (scripts/install-deps.sh installs it)"
    mkdir "$work/plain"
    bindfs -o hard_remove "$work/plain" "$work/disk" 2>"$work/said" || skip "bindfs not mounted: $(cat "$work/said")"
    ;;
  fat)
    command -v mkfs.vfat >/dev/null && command -v fusefat >/dev/null ||
      skip "no mkfs.vfat or fusefat (scripts/install-deps.sh installs them)"
    truncate -s 16M "$work/fat.img"
    mkfs.vfat "$work/fat.img" >/dev/null
    fusefat -o rw+,hard_remove "$work/fat.img" "$work/disk" >"$work/said" 2>&1 ||
      skip "FAT not mounted: $(cat "$work/said")"
    ;;
  *) fail "no disk kind $disk" ;;
esac
mounted=$work/disk
TMPDIR=$work/disk "$@"
