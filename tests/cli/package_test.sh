#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it from the build, looked at by
# lintian, Debian's own checker: no error and no warning. Besides, what users
# and Debian's tools look for: a compressed man page for each program, the
# changelog, and the copyright file in the machine-readable format with the
# very licence of LICENSE.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
out=$build/package-test
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v lintian >/dev/null || fail "lintian is missing; scripts/install-deps.sh installs it"
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$out/cpack.log")"
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
expected=(
  ./usr/bin/ulvar-convert
  ./usr/share/man/man1/ulvar-convert.1.gz
  ./usr/share/doc/ulvar-converter/copyright
  ./usr/share/doc/ulvar-converter/changelog.Debian.gz
)
if grep -qx ./usr/bin/ulvar-converter <<<"$contents"; then
  expected+=(./usr/share/man/man1/ulvar-converter.1.gz)
fi
for file in "${expected[@]}"; do
  grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done

# lintian says "running with root privileges is not recommended!" as root;
# what counts are its errors (E:) and warnings (W:).
report=$(lintian --fail-on error,warning "$deb" 2>&1) && status=0 || status=$?
tags=$(grep '^[EW]: ' <<<"$report" || true)
[ "$status" -eq 0 ] && [ -z "$tags" ] || fail "lintian (status $status): $report"

# The copyright file's licence, unindented, is LICENSE's from its first
# sentence on.
unpacked=$out/unpacked
dpkg-deb -x "$deb" "$unpacked"
licence=$(awk '
  standalone { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
  previous == "" && $0 == "License: Expat" { standalone = 1 }
  { previous = $0 }' "$unpacked/usr/share/doc/ulvar-converter/copyright")
[ "$licence" = "$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE")" ] ||
  fail "the copyright file's licence is not that of LICENSE"
grep -qx 'Copyright (c) 2026 The Ulvar converter developers' "$source/LICENSE" || fail "LICENSE names no holder"
grep -qx 'Copyright: 2026 The Ulvar converter developers' "$unpacked/usr/share/doc/ulvar-converter/copyright" ||
  fail "the copyright file names another holder than LICENSE"
echo "package ok: $(basename "$deb")"
