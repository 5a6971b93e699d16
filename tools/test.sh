#!/bin/sh
# The whole test suite: set-up, build of both architectures, every test.
# Exits non-zero when anything fails.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/tools/bootstrap.sh"
export WINEPREFIX="$ROOT/build/wine" WINEDEBUG=-all
# One wineserver for the whole run, so that each program start stays cheap,
# with Wine's services started before any test, their streams pointed away
# (tools/wine-server.sh).  A server this run started ends with it; one that
# was running already is left alone.
own_server=0
keeper=""
stop_keeper() {
    [ -z "$keeper" ] || { kill "$keeper" 2>/dev/null; wait "$keeper" 2>/dev/null; } || true
    keeper=""
}
trap 'stop_keeper; [ "$own_server" = 0 ] || "$ROOT/tools/wine-server-stop"' EXIT
trap 'exit 130' INT TERM
"$ROOT/tools/wine-server-start" && own_server=1
"$ROOT/tools/build.sh"
# Again, in case the build outlasted the server's linger.
"$ROOT/tools/wine-server-start" && own_server=1

# Wine's desktop process starts with the first program that needs a
# desktop and keeps that program's streams until no program has needed one
# for a second: under CTest, one test's output pipe, kept while the other
# tests go on.  A program with a window for the whole run (Wine's notepad
# is at hand) starts it now, with its streams away, and keeps the server
# from leaving between the two architectures' runs, whatever persistence a
# server that was running already has.  The 32-bit one: the 32-bit loader
# that `wine` runs first would hand a 64-bit program to another process,
# and this pid is the one to stop.
desktop_running() {
    ours=$(stat -c '%d:%i' "$WINEPREFIX")
    for pid in $(pgrep -f 'explorer.exe /desktop'); do
        prefix=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p')
        [ -n "$prefix" ] && [ "$(stat -c '%d:%i' "$prefix" 2>/dev/null)" = "$ours" ] && return 0
    done
    return 1
}
"$ROOT/tools/wine-run" 'C:\windows\syswow64\notepad.exe' </dev/null >/dev/null 2>&1 &
keeper=$!
tries=150
while [ "$tries" -gt 0 ] && ! desktop_running; do
    sleep 0.2
    tries=$((tries - 1))
done
[ "$tries" -gt 0 ] || echo "tools/test.sh: Wine's desktop did not start; a test may wait on it" >&2

status=0
for arch in win64 win32; do
    echo "== tests: $arch"
    ctest --test-dir "$ROOT/build/$arch" --output-on-failure -j4 || status=1
done
stop_keeper
echo "== interpreter core, native, with sanitizers"
"$ROOT/tests/lang/native/run.sh" 60 || status=1
exit $status
