#!/usr/bin/python3
"""Times the host language under Wine beside Debian's Python and a plain
C++ loop, and growth by one element beside filling a preallocated array,
and prints the ratios.

    bench/lang/run.py [BUILDROOT [ARCH]]     (default build/ win64; ARCH win64 or win32)
"""
import os
import subprocess
import sys
import time

ROUNDS = 3
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def python_scalar_loop():
    best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        s = 0
        for k in range(1, 1000001):
            s = s + k
        best = min(best, time.perf_counter() - t0)
    return best


def host_figures(build, arch):
    exe = os.path.join(build, arch, "bin", "bench_lang.exe")
    out = subprocess.run([os.path.join(ROOT, "tools", "wine-run"), exe], check=True,
                         capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        name, seconds = line.split()
        figures[name] = float(seconds)
    return figures


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    arch = sys.argv[2] if len(sys.argv) > 2 else "win64"
    # The host and Python take turns; the best of each counts.
    host, python = {}, float("inf")
    for _ in range(ROUNDS):
        for name, seconds in host_figures(build, arch).items():
            host[name] = min(seconds, host.get(name, float("inf")))
        python = min(python, python_scalar_loop())
    rows = [
        ("scalar loop 1e6, host / python3", host["scalar_loop"], python, 1.0),
        ("y = x .* x + 1 on 1e7, host / C++", host["elementwise_lang"], host["elementwise_cpp"], 1.5),
        ("1e5 calls, onedouble / 2 * k", host["module_calls"], host["builtin_calls"], 3.0),
        ("1e5 x(end+1) = k / x(k) = k", host["grow_vector"], host["fill_vector"], 5.0),
        ("1e5 c{end+1} = k / c{k} = k", host["grow_cell"], host["fill_cell"], 5.0),
        ("1e5 x(:, end+1) = k / x(:, k) = k", host["grow_columns"], host["fill_columns"], 5.0),
    ]
    failed = False
    for name, ours, theirs, limit in rows:
        ratio = ours / theirs
        verdict = "ok" if ratio <= limit else "SLOWER THAN TARGET"
        failed |= ratio > limit
        print(f"{name:40s} {ours:9.4f} s {theirs:9.4f} s  ratio {ratio:5.2f} (target <= {limit}) {verdict}")
    # Per step of the 1e5 loops: what one module call costs beside one built-in
    # step, and how much of it the host's call path and the module itself take.
    calls = 1e5
    per_call = {name: host[name] / calls * 1e9 for name in
                ("module_calls", "builtin_calls", "call_path_calls", "entry_only_calls")}
    print(f"{'per call, onedouble / 2 * k':40s} {per_call['module_calls']:7.0f} ns {per_call['builtin_calls']:7.0f} ns")
    print(f"{'  of which, call path without language':40s} {per_call['call_path_calls']:7.0f} ns  "
          f"ratio to 2 * k {per_call['call_path_calls'] / per_call['builtin_calls']:5.2f}")
    print(f"{'  of which, entry point alone':40s} {per_call['entry_only_calls']:7.0f} ns  "
          f"ratio to 2 * k {per_call['entry_only_calls'] / per_call['builtin_calls']:5.2f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
