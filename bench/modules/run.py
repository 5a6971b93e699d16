#!/usr/bin/python3
"""Times spanmat, gapmid and ordvec through the host's call path under Wine
beside scipy and numpy on the same data, and module calls through a module
host beside the calls they stand for; prints the ratios.

    bench/modules/run.py [BUILDROOT [NAME...]]   (default build/, all of them)

BUILDROOT holds win32/ and win64/ as tools/build.sh makes them; NAMEs pick
some of spanmat, gapmid, ordvec and modhost.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy
from scipy.spatial.distance import cdist

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPEATS = 5
ROUNDS = 3  # measurements alternate between the two sides; the best of each counts


def best_of(function):
    best = float("inf")
    for _ in range(REPEATS):
        t0 = time.perf_counter()
        value = function()
        best = min(best, time.perf_counter() - t0)
    return best, value


def wine_path(folder, name):
    """The file's name as the Windows program sees it (drive Z: is /)."""
    return "Z:" + os.path.join(folder, name)


def unix_path(path):
    return path[2:]


def run_bench(build, arch, *args, program_name="bench_modules.exe"):
    program = os.path.join(build, arch, "bin", program_name)
    done = subprocess.run([os.path.join(ROOT, "tools", "wine-run"), program, *map(str, args)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{program} {args[0]} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return dict(line.split() for line in done.stdout.splitlines() if line.strip())


def alternate(reference, bench):
    """Runs reference() and bench() in turn ROUNDS times; the best of each."""
    best_reference, best = float("inf"), {}
    for _ in range(ROUNDS):
        t, value = best_of(reference)
        best_reference = min(best_reference, t)
        for key, text in bench().items():
            # times and identity flags: the least; values: the first
            if key not in best or ("_value" not in key and float(text) < float(best[key])):
                best[key] = text
    return best_reference, value, best


SPANMAT_KERNELS = ("sse2", "avx2", "avx512")


def spanmat_shape(build, folder, rng, d, p, q, main):
    A = rng.standard_normal((d, p))
    B = rng.standard_normal((d, q))
    fa, fb = wine_path(folder, "A.bin"), wine_path(folder, "B.bin")
    A.T.astype("<f8").tofile(unix_path(fa))  # column by column
    B.T.astype("<f8").tofile(unix_path(fb))
    for arch in ("win64", "win32"):
        scipy_time, _, r = alternate(lambda: cdist(A.T, B.T),
                                     lambda: run_bench(build, arch, "spanmat" if main else "spanmat-shape",
                                                       fa, fb, d, p, q))
        module, plain = float(r["spanmat_module"]), float(r["spanmat_plain"])
        kernels = ", ".join(f"{k} x{plain/float(r[f'spanmat_{k}_module']):.2f}"
                            for k in SPANMAT_KERNELS if f"spanmat_{k}_module" in r)
        missing = [k for k in SPANMAT_KERNELS if f"spanmat_{k}_module" not in r]
        print(f"spanmat {arch} {d}x{p} against {d}x{q}: module {module*1e3:.1f} ms,"
              f" plain loop {plain*1e3:.1f} ms (x{plain/module:.2f}),"
              f" scipy cdist {scipy_time*1e3:.1f} ms (x{scipy_time/module:.2f});"
              f" creating the result takes {float(r['spanmat_create'])*1e3:.1f} ms")
        print(f"spanmat {arch} {d}x{p} against {d}x{q}: plain loop / kernel: {kernels}"
              + (f" (this processor lacks {' '.join(missing)})" if missing else "")
              + f"; every kernel bit-identical to the plain loop {r['spanmat_identical']}")
        if main:
            calling_pow = float(r["spanmat_plain_pow"])
            print(f"spanmat {arch}: plain loop calling pow {calling_pow*1e3:.1f} ms (x{calling_pow/module:.2f}),"
                  f" differs in {r['spanmat_differ_pow']} of {p*q} elements"
                  f" (at most {r['spanmat_ulps_pow']} ulp); pow(x, 2) is not x*x for"
                  f" {r['spanmat_pow_edges_differ']} of the edge values")


def bench_spanmat(build, folder, rng):
    spanmat_shape(build, folder, rng, 16, 2000, 2000, True)
    spanmat_shape(build, folder, rng, 3, 100000, 500, False)   # few coordinates, many points
    spanmat_shape(build, folder, rng, 512, 500, 500, False)    # many coordinates


def bench_gapmid(build, folder, rng):
    n = 10_000_000
    x = rng.standard_normal(n)
    x[rng.choice(n, n // 10, replace=False)] = numpy.nan
    fx = wine_path(folder, "gapmid.bin")
    x.astype("<f8").tofile(unix_path(fx))
    numpy_time, expected, r = alternate(lambda: numpy.nanmedian(x),
                                        lambda: run_bench(build, "win32", "gapmid", fx, n))
    module = float(r["gapmid_module"])
    same = float(r["gapmid_value"]) == expected
    print(f"gapmid win32: module {module*1e3:.1f} ms, numpy.nanmedian {numpy_time*1e3:.1f} ms"
          f" (module/numpy {module/numpy_time:.2f}), same value {int(same)}")


def bench_ordvec(build, folder, rng):
    n = 1_000_000
    x = rng.random(n)
    fx = wine_path(folder, "ordvec.bin")
    x.astype("<f8").tofile(unix_path(fx))
    numpy_time, _, r = alternate(lambda: numpy.argsort(x, kind="quicksort"),
                                 lambda: run_bench(build, "win32", "ordvec", fx, n))
    module = float(r["ordvec_module"])
    print(f"ordvec win32: module {module*1e3:.1f} ms, numpy.argsort(quicksort) {numpy_time*1e3:.1f} ms"
          f" (module/numpy {module/numpy_time:.2f})")


def run_module_host_bench(build, arch, *args):
    return run_bench(build, arch, *args, program_name="bench_module_host.exe")


def bench_modhost(build, folder, rng):
    """The i386 spanmat called from the x86-64 side through the i386 module
    host against the same call in an i386 process, runs in turns; then a
    scalar call through the module host against an empty engEvalString."""
    d, p, q = 16, 2000, 2000
    fa, fb = wine_path(folder, "A.bin"), wine_path(folder, "B.bin")
    rng.standard_normal((p, d)).astype("<f8").tofile(unix_path(fa))
    rng.standard_normal((q, d)).astype("<f8").tofile(unix_path(fb))
    in_process = through_host = float("inf")
    for _ in range(ROUNDS):
        r = run_module_host_bench(build, "win32", "spanmat-in-process", fa, fb, d, p, q)
        in_process = min(in_process, float(r["spanmat_in_process"]))
        r = run_module_host_bench(build, "win64", "spanmat-module-host", fa, fb, d, p, q)
        through_host = min(through_host, float(r["spanmat_module_host"]))
    print(f"spanmat {d}x{p} against {d}x{q}: x86-64 host through the i386 module host {through_host*1e3:.1f} ms,"
          f" i386 host in process {in_process*1e3:.1f} ms: ratio {through_host/in_process:.2f} (target <= 1.2)")
    r = run_module_host_bench(build, "win64", "scalar")
    call, eval_ = float(r["scalar_module_host"]), float(r["eng_round_trip"])
    print(f"scalar onedouble call through the i386 module host {call*1e6:.1f} us,"
          f" empty engEvalString round trip {eval_*1e6:.1f} us: ratio {call/eval_:.2f} (target <= 2)")


BENCHES = {"spanmat": bench_spanmat, "gapmid": bench_gapmid, "ordvec": bench_ordvec, "modhost": bench_modhost}


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    names = sys.argv[2:] or list(BENCHES)
    unknown = [n for n in names if n not in BENCHES]
    if unknown:
        sys.exit(f"unknown benchmark {' '.join(unknown)}; choose from {' '.join(BENCHES)}")
    rng = numpy.random.default_rng(20261220)
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            BENCHES[name](build, folder, rng)


if __name__ == "__main__":
    main()
