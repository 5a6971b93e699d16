// Prints "name seconds" lines, each the best of several runs, measured in
// this one process: the interpreter's figures and their C++ baseline.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "runtime/lang/bridge.h"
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

// The same module calls with no interpreter: make the argument, call,
// read the result, release both.  What the host library path alone costs.
double directCalls(const std::string &folder)
{
    tek::Module module(folder + "\\onedouble" TARVEK_MODULE_SUFFIX);
    if (!module.loaded()) {
        std::fprintf(stderr, "direct calls: %s\n", module.error().c_str());
        return 0;
    }
    const std::string name = "onedouble";
    QuietSink sink;
    tek::CallResult result;
    std::vector<const tvArray_tag *> args(1);
    return bestOf([&] {
        double sum = 0;
        for (int k = 1; k <= 100000; ++k) {
            tvArray x = tvCreateDoubleScalar(k);
            args[0] = x;
            tek::call(module, name, 1, args, sink, result);
            sum += *tvGetPr(result.results[0]);
            tvDestroyArray(result.results[0]);
            tvDestroyArray(x);
        }
        volatile double keep = sum;
        (void)keep;
    });
}

}  // namespace

int main()
{
    lang::Session s;
    s.setSearchPath({programFolder()});
    s.setModuleLoader(lang::makeModuleLoader(s));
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
    std::printf("direct_calls %.6f\n", directCalls(programFolder()));
    return 0;
}
