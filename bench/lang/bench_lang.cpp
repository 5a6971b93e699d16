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
    return 0;
}
