#!/bin/sh
# Registers the sample packaged components in the project's prefix, so that
# typesurvey() has a real inventory to report: register-samples.sh [ROOT]
# (the build root, default build/).  Safe to run again: registering
# rewrites the same keys.  `register-samples.sh [ROOT] remove` takes them out.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$SRC/build}
ACTION=${2:-register}
TOOL="$OUT/win64/bin/regtool.exe"
if [ ! -f "$TOOL" ]; then
    echo "register-samples: $TOOL is not built" >&2
    exit 1
fi
"$SRC/tools/wine-run" "$TOOL" "$ACTION"
