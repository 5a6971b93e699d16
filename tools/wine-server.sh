# Sourced, with WINEPREFIX set, by ./tarvek, tools/wine-run and
# tools/wine-server-start (a sourced file costs a program start no shell
# of its own): the prefix's wineserver, kept TARVEK_WINESERVER_LINGER
# seconds (default 600) after the last program, and Wine's services.
#
# Whatever starts the server or a service hands it its open files: the
# server keeps its standard error and every descriptor above 2, a service
# all of them, for as long as the server lives.  A reader waiting on such
# a pipe (CTest on each test's output, a shell pipeline, the first run's
# progress on descriptor 3) would wait that long, so both start here,
# their streams at /dev/null and descriptors 3 to 9 closed.  Debian's
# wineserver, started on demand by a program, leaves about a second after
# the last program and hands the next program a new server and new
# services with that program's streams: every project start of a Wine
# program goes through here first.

# A running server of this prefix has a socket in a folder named after the
# prefix's device and inode (kept in the prefix once known): seen without
# a process, where asking wineserver costs one.  While a start is under way
# the server counts as not running yet, so that a program waits for its
# services instead of reaching the server first.
wine_server_running() {
    [ ! -e "$WINEPREFIX/.server-starting" ] || return 1
    [ -f "$WINEPREFIX/.server-name" ] || printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX") >"$WINEPREFIX/.server-name"
    read -r name <"$WINEPREFIX/.server-name" || return 1
    for socket in /tmp/wine-*/"$name"/socket /tmp/.wine-*/"$name"/socket; do
        [ -S "$socket" ] && return 0
    done
    return 1
}

# Starts the server and the services; fails, changing nothing, when a
# server runs already.  Several programs starting at once take turns: the
# first starts both while the others wait, so that none of them reaches a
# new server before its services have started.
wine_server_start() {
    {
        flock 9 || return 1
        : >"$WINEPREFIX/.server-starting"
        # Attached: "-p 600" with a space would keep the server forever.
        if wineserver "-p${TARVEK_WINESERVER_LINGER:-600}" </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; then
            wine cmd /c exit </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
            started=0
        else
            started=1
        fi
        rm -f "$WINEPREFIX/.server-starting"
        return $started
    } 9>>"$WINEPREFIX/.server-start.lock"
}
