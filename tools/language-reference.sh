#!/bin/sh
# Prints the list of built-ins into docs/language.md again from the
# registry and its descriptions, through the 64-bit build's reference test.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$ROOT/build/win64" --target lang_reference
export WINEPREFIX="$ROOT/build/wine" WINEDEBUG=-all
TARVEK_WRITE_REFERENCE=1 wine "$ROOT/build/win64/bin/lang_reference.exe" </dev/null >/dev/null
git -C "$ROOT" diff --stat -- docs/language.md
