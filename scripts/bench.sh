#!/usr/bin/env bash
# Builds in release mode and runs every benchmark, printing medians over
# several repetitions and each engine figure as a ratio to the read-and-write
# baseline measured in the same run. Usage: scripts/bench.sh [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-9}

scripts/install-deps.sh
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed' ||
  { apt-get -o DPkg::Lock::Timeout=600 update -q && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q libbenchmark-dev; }
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DULVAR_BUILD_BENCHMARKS=ON -DULVAR_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" >&2

out=build-release/bench-results
mkdir -p "$out"
engine() {
  build-release/bench/engine_bench --benchmark_repetitions="$repetitions" --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_out="$1" --benchmark_out_format=json >/dev/null
}
echo "Engine, default allocator settings:"
engine "$out/engine.json"
python3 scripts/bench_report.py "$out/engine.json"
# glibc hands buffers of 128 KiB and more back to the system when they are
# freed, and moves that bound as a program runs, so a run's half-megabyte
# buffers come as fresh, zero-filled pages or not depending on what ran
# before. Holding the bounds still shows the engine's own cost apart from it.
echo
echo "Engine, allocator bounds held at 8 MiB (mmap) and 64 MiB (trim):"
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=8388608:glibc.malloc.trim_threshold=67108864 engine "$out/engine-fixed.json"
python3 scripts/bench_report.py "$out/engine-fixed.json"
echo
echo "Finding the files of a folder of 10,000:"
build-release/bench/folder_files_bench --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
for extra in build-release/bench/window_bench build-release/bench/window_batch_bench build-release/bench/cli_memory.sh; do
  [ -x "$extra" ] && "$extra" "$repetitions"
done
# Batches of files, flushed in groups, against the same program unflushed,
# and on a quiet disk against beside another program's unwritten data.
python3 build-release/bench/batch_bench.py "$repetitions"
# The ways of making a batch durable that the batch's way was chosen from.
options=$(mktemp -d build-release/bench/flush-options.XXXXXX)
build-release/bench/flush_options "$options" "$repetitions"
rm -rf "$options"
exit 0
