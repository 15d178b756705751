#!/usr/bin/env bash
# Installs the Debian packages that are missing, as root or through sudo.
#
#   scripts/install-deps.sh            everything: the window, the tests, the
#                                      sanitizer and fuzz builds, the package
#   scripts/install-deps.sh --window   only what building and running the
#                                      window program needs
#   scripts/install-deps.sh --package  what building the Debian package
#                                      needs (scripts/package.sh)
#   scripts/install-deps.sh --windows  what cross-building the Windows
#                                      packages needs (scripts/package-windows.sh)
#   scripts/install-deps.sh --windows-tests
#                                      that, and what their tests under Wine
#                                      need (scripts/test-windows.sh)
#   scripts/install-deps.sh --icons    what scripts/make-icons.sh needs
#
# A user who is not root and has no sudo is told what to install, and the
# script fails.
set -euo pipefail

window=(
  cmake g++ make pkg-config
  qt6-base-dev libjpeg62-turbo-dev
  # The window asks for Arial by name and falls back to its metric twin.
  fonts-liberation
  # Qt's own Russian texts: the file dialog, the menus of the text field.
  qt6-translations-l10n
)
tests=(
  libgtest-dev libgmock-dev
  xvfb xauth
  # A screen reader's bus (AT-SPI) for the window tests of what it hears.
  dbus-daemon at-spi2-core libglib2.0-bin
  desktop-file-utils groff-base man-db dpkg-dev
  # The package test: Debian's own checker of the .deb, and AppStream's of
  # what software centres read.
  lintian appstream
  clang libclang-rt-14-dev
  # The disks test: FAT and exFAT images and a pass-through folder through
  # FUSE (fuse3 brings fusermount), and strace to hold a run at its flush.
  fusefat exfat-fuse bindfs fuse3 dosfstools exfatprogs strace
)
# The Debian package: CPack's generator finds the libraries' packages with
# dpkg-shlibdeps, and needs file to tell which files are programs.
package=(dpkg-dev file)
# The Windows programs and their ZIP and NSIS installer, cross-built.
windows=(cmake make binutils g++-mingw-w64-x86-64-posix nsis)
# Their tests, GoogleTest's source built for Windows and run under Wine on a
# display of their own.
windows_tests=(googletest wine wine64 fonts-wine xvfb xauth)
icons=(librsvg2-bin)

case "${1:-}" in
  --window) packages=("${window[@]}") ;;
  --package) packages=("${window[@]}" "${package[@]}") ;;
  --windows) packages=("${windows[@]}") ;;
  --windows-tests) packages=("${windows[@]}" "${windows_tests[@]}") ;;
  --icons) packages=("${icons[@]}") ;;
  "") packages=("${window[@]}" "${tests[@]}" "${package[@]}") ;;
  *) echo "usage: $0 [--window|--package|--windows|--windows-tests|--icons]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  su -c 'apt-get -o DPkg::Lock::Timeout=600 update && apt-get -o DPkg::Lock::Timeout=600 install --no-install-recommends ${missing[*]}'" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
