#!/bin/sh
# Installs what the build needs and makes the project's own Wine prefix.
# Idempotent: a second run checks and returns quickly.
# With TARVEK_PROGRESS=1 it says each step (tools/progress.sh).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PREFIX="$ROOT/build/wine"
. "$ROOT/tools/progress.sh"

PACKAGES="wine wine64 wine32:i386 g++-mingw-w64-x86-64 g++-mingw-w64-i686 \
mingw-w64-tools libwine-dev googletest libeigen3-dev fonts-wqy-microhei \
cmake ninja-build python3-numpy python3-scipy xxd xvfb xauth imagemagick"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
    step_begin "packages"
    step_end "all installed"
else
    step_begin "installing packages:$missing"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
    step_end
fi

# The prefix: headless (null graphics driver), no Mono/Gecko prompts.
# (The figure window test makes a prefix of its own with a display: xvfb,
# xauth and imagemagick above are for it.)
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$PREFIX/.tarvek-ready" ]; then
    step_begin "making the Wine prefix build/wine"
    mkdir -p "$PREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -k || true
    wineserver -w || true
    touch "$PREFIX/.tarvek-ready"
    step_end
fi
