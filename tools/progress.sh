# Sourced by the set-up scripts: one line per step of a first run, written
# to file descriptor 3, when TARVEK_PROGRESS=1 (the ./tarvek wrapper sets
# both, with 3 its standard error and the tools' own output in a log), and
# nothing otherwise.  A line starts when its step does and ends with how
# long the step took, so a slow step shows what is under way.
progress_on() { [ "${TARVEK_PROGRESS:-0}" = 1 ] && { true >&3; } 2>/dev/null; }

step_begin() {
    progress_on || return 0
    step_started=$(date +%s)
    step_text=$1
    printf 'tarvek: %s ...' "$step_text" >&3
}

# step_end [RESULT]: RESULT replaces "done".
step_end() {
    progress_on || return 0
    printf ' %s (%s s)\n' "${1:-done}" $(($(date +%s) - step_started)) >&3
}

# Filters a ninja build's output: every line to the log file $1; on a
# terminal, the step line of $2 rewritten with the percentage done; at the
# end, the number of steps on standard output.
build_steps() {
    tty=0
    [ -t 3 ] && tty=1
    awk -v logfile="$1" -v text="$2" -v tty="$tty" '
        { print >>logfile }
        /^\[[0-9]+\/[0-9]+\]/ {
            split(substr($1, 2, length($1) - 2), n, "/")
            done = n[1]; total = n[2]
            if (tty && total > 0)
                printf "\rtarvek: %s ... %d%% (%d of %d)", text, 100 * done / total, done, total >"/dev/fd/3"
        }
        END {
            if (tty && total > 0) printf "\r%70s\rtarvek: %s ...", "", text >"/dev/fd/3"
            print done + 0
        }'
}
