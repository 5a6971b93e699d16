// Prints "name seconds" lines, each the best of several runs, measured in
// this one process: the interpreter's figures and their C++ baseline.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "runtime/bridge/bridge.h"
#include "runtime/lang/session.h"
#include "runtime/tek/tekhost.h"
#include "runtime/tv/tvhost.h"

namespace {

constexpr int kRepeats = 5;

double bestOf(const std::function<void()> &f)
{
    double best = 1e30;
    for (int k = 0; k < kRepeats; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

double timeOnce(lang::Session &s, const char *name, const char *commands)
{
    auto t0 = std::chrono::steady_clock::now();
    if (!s.eval(commands)) std::fprintf(stderr, "%s failed: %s\n", name, s.lastError().c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void timeCommand(lang::Session &s, const char *name, const char *commands)
{
    std::printf("%s %.6f\n", name, bestOf([&] { timeOnce(s, name, commands); }));
}

// Two commands timed in alternation, so that a busy moment of the machine
// weighs on both alike; the best of each counts.
void timePair(lang::Session &s, const char *nameA, const char *commandsA, const char *nameB, const char *commandsB)
{
    double bestA = 1e30, bestB = 1e30;
    for (int k = 0; k < 3 * kRepeats; ++k) {
        bestA = std::min(bestA, timeOnce(s, nameA, commandsA));
        bestB = std::min(bestB, timeOnce(s, nameB, commandsB));
    }
    std::printf("%s %.6f\n%s %.6f\n", nameA, bestA, nameB, bestB);
}

std::string programFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().string();
}

class QuietSink : public tek::CallSink {
public:
    void print(std::string_view) override {}
    void warn(std::string_view) override {}
    bool putVariable(std::string_view, std::string_view, const tvArray_tag *) override { return false; }
};

// The same module calls with no interpreter, in two layers: through the
// host's call path as the interpreter takes it (the argument array
// written in place, the result taken and the argument checked in one
// step), and straight into the entry point with no call context or scope
// at all, which leaves the module's own work and the release of its
// result.  They show how much of a call the language adds.
struct BareCalls {
    double callPath = 0;
    double entryOnly = 0;
};

BareCalls bareCalls(const std::string &folder)
{
    tek::Module module(folder + "\\onedouble" TARVEK_MODULE_SUFFIX);
    if (!module.loaded()) {
        std::fprintf(stderr, "bare calls: %s\n", module.error().c_str());
        return {};
    }
    const std::string name = "onedouble";
    QuietSink sink;
    std::string error;
    tvArray x = tvCreateDoubleScalar(0);
    double *element = tvRealScalarElement(x);
    const tvArray_tag *args[] = {x};
    BareCalls best{1e30, 1e30};
    for (int round = 0; round < 3 * kRepeats; ++round) {
        double sum = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 1; k <= 100000; ++k) {
            *element = k;
            tvArray out = nullptr;
            tek::callForOne(module, name, args, sink, error, out);
            double y = 0;
            double *elements[1];
            tvTakeRealScalarResult(out, &y, args, elements, 1);
            sum += y;
        }
        auto t1 = std::chrono::steady_clock::now();
        tek::EntryPoint entry = module.entry();
        for (int k = 1; k <= 100000; ++k) {
            *element = k;
            tvArray y = nullptr;
            entry(1, &y, 1, &x);
            double value = 0;
            tvTakeRealScalar(y, &value);
            sum += value;
        }
        auto t2 = std::chrono::steady_clock::now();
        volatile double keep = sum;
        (void)keep;
        best.callPath = std::min(best.callPath, std::chrono::duration<double>(t1 - t0).count());
        best.entryOnly = std::min(best.entryOnly, std::chrono::duration<double>(t2 - t1).count());
    }
    tvDestroyArray(x);
    return best;
}

}  // namespace

// `bench_lang calls` times the module calls alone, for quick comparisons
// of two builds.
int main(int argc, char **argv)
{
    lang::Session s;
    s.setSearchPath({programFolder()});
    s.setModuleLoader(lang::makeModuleLoader(s));
    if (argc > 1 && std::string_view(argv[1]) == "calls") {
        timePair(s, "builtin_calls", "for k = 1:1e5, y = 2 * k; end", "module_calls",
                 "for k = 1:1e5, y = onedouble(k); end");
        return 0;
    }
    timeCommand(s, "scalar_loop", "s = 0; for k = 1:1e6, s = s + k; end");

    s.eval("x = rand(1e7, 1);");
    timeCommand(s, "elementwise_lang", "y = x .* x + 1;");
    const double *x = s.getVariable("x")->re();
    double cpp = bestOf([&] {
        std::vector<double> y(10000000);
        for (size_t k = 0; k < y.size(); ++k) y[k] = x[k] * x[k] + 1;
        volatile double sink = y[12345];
        (void)sink;
    });
    std::printf("elementwise_cpp %.6f\n", cpp);

    timePair(s, "builtin_calls", "for k = 1:1e5, y = 2 * k; end", "module_calls", "for k = 1:1e5, y = onedouble(k); end");
    // Growing by one element at a time beside filling an array made at its
    // full size, for a vector, a cell and the columns of a matrix.
    timePair(s, "fill_vector", "x = zeros(1, 1e5); for k = 1:1e5, x(k) = k; end", "grow_vector",
             "x = []; for k = 1:1e5, x(end+1) = k; end");
    timePair(s, "fill_cell", "c = cell(1, 1e5); for k = 1:1e5, c{k} = k; end", "grow_cell",
             "c = {}; for k = 1:1e5, c{end+1} = k; end");
    timePair(s, "fill_columns", "x = zeros(2, 1e5); for k = 1:1e5, x(:, k) = k; end", "grow_columns",
             "x = zeros(2, 0); for k = 1:1e5, x(:, end+1) = k; end");
    BareCalls bare = bareCalls(programFolder());
    std::printf("call_path_calls %.6f\nentry_only_calls %.6f\n", bare.callPath, bare.entryOnly);
    return 0;
}
