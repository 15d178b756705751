#!/usr/bin/env bash
# Peak memory of ulvar-convert converting the largest admissible file, against
# its base footprint (the same program printing its version).
# Usage: cli_memory.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$here/../cli/ulvar-convert
runs=${1:-5}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
python3 - "$folder/book.txt" <<'PY'
import sys
# Windows-1251 letters with spaces and CR LF, 512,001 bytes.
words = [bytes([0xEF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2]), bytes([0xEC, 0xE8, 0xF0]), bytes([0xE4, 0xE5, 0xEB, 0xE0])]
out = bytearray()
i = 0
while len(out) < 512001:
    out += words[i % 3] + (b"\r\n" if i % 11 == 10 else b" ")
    i += 1
open(sys.argv[1], "wb").write(out[:512001])
PY
peak_kib() {  # the largest resident size of the command, in KiB (GNU time)
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
base=$(for _ in $(seq "$runs"); do peak_kib "$cli" --version; done | median)
peak=$(for _ in $(seq "$runs"); do rm -f "$folder/book_converted.txt"; peak_kib "$cli" "$folder/book.txt"; done | median)
size_kib=$(( 512001 / 1024 ))
echo
echo "| ulvar-convert, 512,001-byte file (median of $runs) | KiB |"
echo "|---|---:|"
echo "| base footprint (--version) | $base |"
echo "| peak while converting | $peak |"
echo "| peak less base | $(( peak - base )) |"
echo "| limit: base + 4 x file size | $(( base + 4 * size_kib )) |"
