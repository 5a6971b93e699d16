#!/usr/bin/python3
"""Times the start of `./tarvek -r "1;"` (the wrapper and the 64-bit host,
as a user types it) beside a bare console program built by the same
compiler, both under the same warm wineserver, and prints the ratio; with
a cold start (no wineserver: it stops this checkout's own) and Debian's
Python for scale.

    bench/startup/run.py [ROUNDS]     (default 15)
"""
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(ROOT, "tools")
TARVEK = [os.path.join(ROOT, "tarvek"), "-r", "1;"]
HELLO = [os.path.join(TOOLS, "wine-run"), os.path.join(ROOT, "build", "win64", "bin", "bench_hello.exe")]
HOST_ALONE = [os.path.join(TOOLS, "wine-run"), os.path.join(ROOT, "build", "win64", "bin", "tarvek.exe"), "-r", "1;"]
PYTHON = ["/usr/bin/python3", "-c", "1"]
COLD_ROUNDS = 3
TARGET = 1.5


def seconds(command):
    t0 = time.perf_counter()
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0


def warm_medians(commands, rounds):
    """The commands take turns, so a drift of the machine's speed hits all."""
    subprocess.run([os.path.join(TOOLS, "wine-server-start")])
    for command in commands:
        seconds(command)  # warm the file cache
    times = [[] for _ in commands]
    for _ in range(rounds):
        for k, command in enumerate(commands):
            times[k].append(seconds(command))
    return [statistics.median(t) for t in times]


def cold_median():
    times = []
    for _ in range(COLD_ROUNDS):
        subprocess.run([os.path.join(TOOLS, "wine-server-stop")], check=True)
        times.append(seconds(TARVEK))
    return statistics.median(times)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    seconds(TARVEK)  # builds when something changed: not part of a start
    tarvek, hello, alone, python = warm_medians([TARVEK, HELLO, HOST_ALONE, PYTHON], rounds)
    cold = cold_median()
    ratio = tarvek / hello
    print(f"median of {rounds} warm starts, {COLD_ROUNDS} cold ones")
    print(f"./tarvek -r \"1;\", warm wineserver     {tarvek:7.3f} s")
    print(f"  tarvek.exe -r \"1;\" alone (wine-run)  {alone:7.3f} s")
    print(f"bare console program (wine-run)       {hello:7.3f} s")
    print(f"./tarvek -r \"1;\", cold (no wineserver) {cold:7.3f} s")
    print(f"/usr/bin/python3 -c 1                 {python:7.3f} s")
    verdict = "ok" if ratio <= TARGET else "SLOWER THAN TARGET"
    print(f"warm start, ./tarvek / bare program: ratio {ratio:5.2f} (target <= {TARGET}) {verdict}")
    return 0 if ratio <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
