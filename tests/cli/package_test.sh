#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it from the build, looked at by
# lintian, Debian's own checker: no error and no warning. Besides, what users
# and Debian's tools look for: a compressed man page for each program, in
# English and in Russian (found by `man -L ru`, and in step with the English
# one), the changelog, the copyright file in the machine-readable format with
# the very licence of LICENSE, and the AppStream metadata through which
# software centres list the window program, valid by appstreamcli.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
out=$build/package-test
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v lintian >/dev/null || fail "lintian is missing; scripts/install-deps.sh installs it"
command -v appstreamcli >/dev/null || fail "appstreamcli is missing; scripts/install-deps.sh installs it"
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$out/cpack.log")"
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
programs=(ulvar-convert)
grep -qx ./usr/bin/ulvar-converter <<<"$contents" && programs+=(ulvar-converter)
metainfo=./usr/share/metainfo/invalid.ulvar.converter.metainfo.xml
expected=(
  ./usr/share/doc/ulvar-converter/copyright
  ./usr/share/doc/ulvar-converter/changelog.Debian.gz
)
for program in "${programs[@]}"; do
  expected+=(./usr/bin/$program ./usr/share/man/man1/$program.1.gz ./usr/share/man/ru/man1/$program.1.gz)
done
[ ${#programs[@]} -eq 2 ] && expected+=("$metainfo" ./usr/share/applications/ulvar-converter.desktop)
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

# Each Russian man page is the one `man -L ru` shows, and says what the
# English one does: the same version, as many sections, and the same options
# and exit statuses (the tags of their lists), in the same order.
man_folder=$unpacked/usr/share/man
lines_of() { gzip -dc "$1" | grep -v '^[.'"'"']\\"'; }
tags_of() { lines_of "$1" | awk 'tagged { print; tagged = 0 } /^\.TP/ { tagged = 1 }'; }
# The .TH line's fourth field: the program and its version.
version_of() { lines_of "$1" | sed -n 's/^\.TH [^"]*"[^"]*" "\([^"]*\)".*/\1/p'; }
for program in "${programs[@]}"; do
  english=$man_folder/man1/$program.1.gz
  russian=$man_folder/ru/man1/$program.1.gz
  found=$(MANPATH=$man_folder man -L ru -w "$program") || fail "man -L ru finds no page of $program"
  [ "$found" = "$russian" ] || fail "man -L ru finds $found for $program, not the Russian page"
  found=$(MANPATH=$man_folder man -L C -w "$program") || fail "man finds no page of $program"
  [ "$found" = "$english" ] || fail "man finds $found for $program, not the English page"
  shown=$(LC_ALL=C.UTF-8 MANPATH=$man_folder MANWIDTH=80 MANPAGER=cat man -L ru "$program" 2>&1)
  for section in ИМЯ ОБЗОР ОПИСАНИЕ ПАРАМЕТРЫ "КОД ВОЗВРАТА" "СМОТРИТЕ ТАКЖЕ"; do
    grep -qx "$section" <<<"$shown" || fail "man -L ru $program shows no section $section"
  done
  [ -n "$(version_of "$english")" ] && [ "$(version_of "$russian")" = "$(version_of "$english")" ] ||
    fail "the Russian page of $program is of $(version_of "$russian"), the English one of $(version_of "$english")"
  [ "$(lines_of "$russian" | grep -c '^\.SH')" = "$(lines_of "$english" | grep -c '^\.SH')" ] ||
    fail "the Russian page of $program has other sections than the English one"
  [ "$(tags_of "$russian")" = "$(tags_of "$english")" ] ||
    fail "the Russian page of $program lists other options or statuses than the English one: $(diff <(tags_of "$english") <(tags_of "$russian"))"
done

# The AppStream metadata: valid, and naming what the package holds: the
# desktop entry that launches the window, both programs, and this version.
if [ ${#programs[@]} -eq 2 ]; then
  installed=$unpacked/${metainfo#./}
  report=$(appstreamcli validate --no-net "$installed" 2>&1) || fail "appstreamcli refuses $metainfo: $report"
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$installed")
  [ -f "$unpacked/usr/share/applications/$launchable" ] || fail "the metadata launches $launchable, which is not installed"
  for program in "${programs[@]}"; do
    grep -q "<binary>$program</binary>" "$installed" || fail "the metadata does not name $program"
  done
  upstream=$(dpkg-deb -f "$deb" Version)
  grep -q "<release version=\"${upstream%-*}\"" "$installed" || fail "the metadata has no release ${upstream%-*}"
fi
echo "package ok: $(basename "$deb")"
