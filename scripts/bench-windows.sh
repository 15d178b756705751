#!/usr/bin/env bash
# The Win32 window's batch against ulvar-convert.exe on the same files, side
# by side under Wine (bench/win_window_batch_bench.cpp), in the Windows
# test build (build-win/), printing medians over several repetitions.
# Usage: scripts/bench-windows.sh [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-9}

scripts/install-deps.sh --windows-tests
build=build-win
. scripts/wine-session.sh

cmake -S . -B "$build" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DULVAR_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j 2 --target win_window_batch_bench ulvar-convert >&2
"$build/wine-private" "$build/bench/win_window_batch_bench.exe" "$repetitions"
