#!/bin/sh
# The whole test suite: set-up, build of both architectures, every test.
# Exits non-zero when anything fails.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/tools/bootstrap.sh"
"$ROOT/tools/build.sh"
export WINEPREFIX="$ROOT/build/wine" WINEDEBUG=-all
# One wineserver for the whole run: each program start stays cheap.
wineserver -p 60 2>/dev/null || true
status=0
for arch in win64 win32; do
    echo "== tests: $arch"
    ctest --test-dir "$ROOT/build/$arch" --output-on-failure -j4 || status=1
done
echo "== interpreter core, native, with sanitizers"
"$ROOT/tests/lang/native/run.sh" 60 || status=1
exit $status
