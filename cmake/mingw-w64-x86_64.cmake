# Cross-builds for 64-bit Windows with Debian's mingw-w64, posix threading
# variant (the win32 variant has no std::mutex, which GoogleTest needs).
#
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake
#
# Programs are linked statically, so that each .exe imports system DLLs only
# and runs from any folder, and the tests run under Wine through CTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ULVAR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ULVAR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ULVAR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ULVAR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ULVAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# gtest_discover_tests and every test run the programs through Wine, by way
# of the build's own wrapper (CMakeLists.txt, cmake/wine_private.sh.in).
find_program(ULVAR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
