#!/bin/sh
# Builds the interpreter core natively with the address and undefined
# behaviour sanitizers, runs the command tables and bounded fuzz runs of
# the interpreter and of the values' wire decoder.
# run.sh [FUZZ_SECONDS]  (default 60)
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
OUT=${LANG_NATIVE_BUILD:-$ROOT/build/lang-native}
SECONDS_BUDGET=${1:-60}
if [ ! -f "$OUT/build.ninja" ]; then
    cmake -S "$HERE" -B "$OUT" -G Ninja >/dev/null
fi
cmake --build "$OUT"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$OUT/lang_cases"
"$OUT/lang_functions"
"$OUT/lang_file_cases"
# The fuzz run works in a folder of its own: `cd` may land anywhere.  Its
# standard input is empty, as its lines may read identifier 0.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
(cd "$WORK" && "$OUT/lang_fuzz" "$SECONDS_BUDGET" </dev/null)
"$OUT/codec_fuzz" "$(( (SECONDS_BUDGET + 5) / 6 ))"
