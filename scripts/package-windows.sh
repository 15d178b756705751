#!/usr/bin/env bash
# Builds the Windows packages on Debian, without the tests: installs the
# mingw-w64 cross compiler and NSIS when missing (scripts/install-deps.sh
# --windows), as root or through sudo, cross-builds both programs in
# build-win-package/ and makes the ZIP and the NSIS installer there.
# scripts/test-windows.sh makes the same packages in build-win/ after it has
# tested the programs, and the installer, under Wine.
#
#   scripts/package-windows.sh
#
# The packages end up as build-win-package/ulvar-converter-2.0.0.0-win64.zip
# and build-win-package/ulvar-converter-2.0.0.0-win64.exe.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows
cmake -S . -B build-win-package --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DULVAR_BUILD_TESTS=OFF
cmake --build build-win-package -j "$(nproc)"
(cd build-win-package && cpack)
