#!/bin/sh
# Configures and builds both architectures: build.sh [ROOT] (default build/).
# With TARVEK_PROGRESS=1 the tools' output goes to ROOT/last-build.log and
# file descriptor 3 gets a line per architecture with its count of steps
# (tools/progress.sh).
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$SRC/build}
LOG=$OUT/last-build.log
. "$SRC/tools/progress.sh"
mkdir -p "$OUT"

build_arch() {  # DIR
    if ! progress_on; then
        cmake --build "$1"
        return
    fi
    status=$(mktemp)
    steps=$({ cmake --build "$1" 2>&1; echo $? >"$status"; } | build_steps "$LOG" "$step_text")
    code=$(cat "$status")
    rm -f "$status"
    [ "$code" = 0 ] || { step_end "failed (log: $LOG)"; return "$code"; }
    if [ "$steps" = 0 ]; then step_end "up to date"; else step_end "$steps steps"; fi
}

for arch in win64:mingw-x86_64 win32:mingw-i686; do
    name=${arch%%:*}
    dir=$OUT/$name
    step_begin "building $name"
    if [ ! -f "$dir/build.ninja" ]; then
        if progress_on; then
            cmake -S "$SRC" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/${arch#*:}.cmake" >>"$LOG" 2>&1
        else
            cmake -S "$SRC" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/${arch#*:}.cmake" >/dev/null
        fi
    fi
    build_arch "$dir"
done

# The sample packaged components go into the prefix once per build of the
# registration tool, so typesurvey() has an inventory out of the box.
TOOL=$OUT/win64/bin/regtool.exe
STAMP=$OUT/win64/samples-registered
if [ -f "$TOOL" ] && [ ! "$STAMP" -nt "$TOOL" ]; then
    step_begin "registering the sample components"
    if progress_on; then
        "$SRC/tools/register-samples.sh" "$OUT" >>"$LOG" 2>&1
    else
        "$SRC/tools/register-samples.sh" "$OUT"
    fi
    touch "$STAMP"
    step_end
fi
