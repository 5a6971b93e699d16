#!/bin/sh
# Configures and builds both architectures: build.sh [ROOT] (default build/).
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$SRC/build}
for arch in win64:mingw-x86_64 win32:mingw-i686; do
    dir=$OUT/${arch%%:*}
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$SRC" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/${arch#*:}.cmake" >/dev/null
    fi
    cmake --build "$dir"
done

# The sample packaged components go into the prefix once per build of the
# registration tool, so typesurvey() has an inventory out of the box.
TOOL=$OUT/win64/bin/regtool.exe
STAMP=$OUT/win64/samples-registered
if [ -f "$TOOL" ] && [ ! "$STAMP" -nt "$TOOL" ]; then
    "$SRC/tools/register-samples.sh" "$OUT" && touch "$STAMP"
fi
