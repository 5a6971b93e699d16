#!/bin/sh
# Makes a delay-import library for one system DLL from the toolchain's
# ordinary import library: every symbol that one imports, bound at first
# call instead of at start-up.
#   delay_import_lib.sh NM DLLTOOL IMPORTLIB DLLNAME OUT
set -eu
nm=$1 dlltool=$2 importlib=$3 dll=$4 out=$5
def="$out.def"
{
    echo "LIBRARY $dll"
    echo "EXPORTS"
    "$nm" "$importlib" | awk '$2 == "I" && $3 ~ /^__imp_/ { sub(/^__imp_/, "", $3); print $3 }' | sort -u
} >"$def"
"$dlltool" --input-def "$def" --dllname "$dll" --output-delaylib "$out"
