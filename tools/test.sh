#!/bin/sh
# The whole test suite: set-up, build of both architectures, every test.
# Exits non-zero when anything fails.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/tools/bootstrap.sh"
export WINEPREFIX="$ROOT/build/wine" WINEDEBUG=-all
# One wineserver for the whole run, so that each program start stays cheap,
# with Wine's services started before any test: they keep the streams of
# the program that starts them for as long as the server lives, and CTest
# waits on a test's output pipe until nothing holds it.  A server this run
# started ends with it; one that was running already is left alone.
own_server=0
trap '[ "$own_server" = 0 ] || "$ROOT/tools/wine-server-stop"' EXIT
trap 'exit 130' INT TERM
"$ROOT/tools/wine-server-start" && own_server=1
"$ROOT/tools/build.sh"
# Again, in case the build outlasted the server's linger.
"$ROOT/tools/wine-server-start" && own_server=1
status=0
for arch in win64 win32; do
    echo "== tests: $arch"
    ctest --test-dir "$ROOT/build/$arch" --output-on-failure -j4 || status=1
done
echo "== interpreter core, native, with sanitizers"
"$ROOT/tests/lang/native/run.sh" 60 || status=1
exit $status
