#!/bin/sh
# makensis for CPack: Debian's makensis makes a 32-bit ANSI installer unless
# told the target, and CPack cannot pass an option with a space in it. The
# script CPack writes is UTF-8.
exec makensis -INPUTCHARSET UTF8 "-XTarget amd64-unicode" "$@"
