// Module calls out of process beside the calls they stand for, printing
// "key value" lines for run.py (which alternates the two sides' runs):
//
//   bench_module_host spanmat-in-process A.bin B.bin d p q
//       spanmat in this process: run by the i386 build
//   bench_module_host spanmat-module-host A.bin B.bin d p q
//       the i386 build's spanmat through the i386 module host: run by the x86-64 build
//   bench_module_host scalar
//       a call of the i386 onedouble through the module host, in turns with
//       an empty engEvalString round trip, per call
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "host/eng.h"
#include "runtime/modhost/module_host.h"
#include "runtime/tek/tekhost.h"
#include "runtime/tv/tvhost.h"

namespace {

constexpr int kRepeats = 7;
constexpr int kScalarCalls = 2000;

void release(tek::CallResult &r)
{
    for (tvArray a : r.results)
        if (a) tvDestroyArray(a);
    r.results.clear();
}

std::string i386Module(const char *name)
{
    return modhost::programFolder(modhost::Arch::I386) + name + ".tekw32";
}

// Best of kRepeats calls; call(result) makes one.
template <class Call> double bestCall(const char *name, Call call)
{
    tek::CallResult result;
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        release(result);
        const double t0 = now();
        call(result);
        best = std::min(best, now() - t0);
        if (result.failed) {
            std::fprintf(stderr, "%s failed: %s\n", name, result.error.c_str());
            std::exit(3);
        }
    }
    release(result);
    return best;
}

int benchSpanmat(char **argv, bool throughModuleHost)
{
    const int d = std::atoi(argv[4]), p = std::atoi(argv[5]), q = std::atoi(argv[6]);
    tvArray A = readMatrix(argv[2], d, p), B = readMatrix(argv[3], d, q);
    const std::vector<const tvArray_tag *> args{A, B};
    QuietSink sink;
    double best;
    if (throughModuleHost) {
        modhost::ModuleHosts hosts;
        modhost::RemoteModule module(hosts, modhost::Arch::I386, i386Module("spanmat"));
        if (!module.loaded()) {
            std::fprintf(stderr, "%s\n", module.error().c_str());
            return 3;
        }
        best = bestCall("spanmat", [&](tek::CallResult &r) { module.call("spanmat", 1, args, sink, r); });
    } else {
        tek::Module module(i386Module("spanmat"));
        best = bestCall("spanmat", [&](tek::CallResult &r) { tek::call(module, "spanmat", 1, args, sink, r); });
    }
    std::printf("spanmat_%s %.6f\n", throughModuleHost ? "module_host" : "in_process", best);
    tvDestroyArray(A);
    tvDestroyArray(B);
    return 0;
}

// Per call, the best of kRepeats rounds of kScalarCalls, the two kinds in turns.
int benchScalar()
{
    modhost::ModuleHosts hosts;
    modhost::RemoteModule module(hosts, modhost::Arch::I386, i386Module("onedouble"));
    Engine *engine = engOpen(nullptr);
    if (!module.loaded() || !engine) {
        std::fprintf(stderr, "no module host or no engine: %s\n", module.error().c_str());
        return 3;
    }
    tvArray x = tvCreateDoubleScalar(3);
    const std::vector<const tvArray_tag *> args{x};
    QuietSink sink;
    tek::CallResult result;
    double call = 1e300, eval = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        double t0 = now();
        for (int k = 0; k < kScalarCalls; ++k) {
            module.call("onedouble", 1, args, sink, result);
            release(result);
        }
        call = std::min(call, (now() - t0) / kScalarCalls);
        t0 = now();
        for (int k = 0; k < kScalarCalls; ++k)
            engEvalString(engine, "");
        eval = std::min(eval, (now() - t0) / kScalarCalls);
    }
    std::printf("scalar_module_host %.9f\neng_round_trip %.9f\n", call, eval);
    tvDestroyArray(x);
    engClose(engine);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 7 && std::strcmp(argv[1], "spanmat-in-process") == 0)
        return benchSpanmat(argv, false);
    if (argc == 7 && std::strcmp(argv[1], "spanmat-module-host") == 0)
        return benchSpanmat(argv, true);
    if (argc == 2 && std::strcmp(argv[1], "scalar") == 0)
        return benchScalar();
    std::fprintf(stderr, "usage: bench_module_host spanmat-in-process|spanmat-module-host A B d p q | scalar\n");
    return 2;
}
