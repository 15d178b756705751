#!/usr/bin/env bash
# Builds in release mode and runs every benchmark, printing medians over
# several repetitions and each engine figure as a ratio to the read-and-write
# baseline measured in the same run. Usage: scripts/bench.sh [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-9}

scripts/install-deps.sh
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed' ||
  { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q libbenchmark-dev; }
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DULVAR_BUILD_BENCHMARKS=ON -DULVAR_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" >&2

out=build-release/bench-results
mkdir -p "$out"
build-release/bench/engine_bench --benchmark_repetitions="$repetitions" --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/engine.json" --benchmark_out_format=json >/dev/null
python3 scripts/bench_report.py "$out/engine.json"
for extra in build-release/bench/window_bench build-release/bench/cli_memory.sh; do
  [ -x "$extra" ] && "$extra" "$repetitions"
done
exit 0
