#!/usr/bin/env bash
# Builds the Debian package of both programs, without the tests: installs
# what building it needs and is missing (scripts/install-deps.sh --package:
# the compiler, CMake, Qt 6, libjpeg, dpkg-dev...), as root or through sudo,
# builds in build-package/ and makes the package there.
#
#   scripts/package.sh
#
# The package ends up as build-package/ulvar-converter_2.0.0.0-1_amd64.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVAR_BUILD_TESTS=OFF
cmake --build build-package -j "$(nproc)"
(cd build-package && cpack -G DEB)
