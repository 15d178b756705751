# Sourced by the tests that mount disks of their own (FUSE images, tmpfs) in
# a private mount namespace, so that nothing they mount is seen outside the
# test, nor left mounted should it be killed. A test that cannot run here
# says why on a "SKIP:" line and exits 77, which CTest counts as skipped.

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# Skips the test unless it may mount in a private mount namespace here.
require_private_mounts() {
  [ "$(id -u)" -eq 0 ] || skip "mounting needs root"
  [ -c /dev/fuse ] || skip "no /dev/fuse"
  command -v unshare >/dev/null || skip "no unshare"
  unshare -m --propagation private true 2>/dev/null || skip "no private mount namespace here"
}

# Runs the test script again in a namespace of its own, with the arguments
# given and "--inside" after them.
enter_private_mounts() {
  exec unshare -m --propagation private bash "$0" "$@" --inside
}
