#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"

# The same tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
scripts/test-sanitizers.sh

# A few seconds of each fuzz target; scripts/fuzz.sh runs them for longer.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DULVAR_BUILD_TESTS=OFF -DULVAR_BUILD_FUZZERS=ON
cmake --build build-fuzz -j "$(nproc)" --target ulvar_fuzzers
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$(nproc)"

# The Windows build of both programs, its tests under Wine and its packages.
scripts/test-windows.sh
