#!/bin/sh
# Runs a program of the win32 build under Wine, as CTest's emulator for that
# build (cmake/mingw-i686.cmake): in the build's own Wine prefix, which
# scripts/test.sh creates, on a virtual X display unless DISPLAY names one.
# Each run ends the prefix's Wine server, so run Wine tests one at a time.
root=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:=$root/build/win32/wineprefix}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
if [ -n "${DISPLAY:-}" ]; then
  wine "$@"
  rc=$?
  wineserver -k 2>/dev/null
  exit $rc
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c '
  wine "$@"; rc=$?
  wineserver -k 2>/dev/null
  exit $rc' sh "$@"
