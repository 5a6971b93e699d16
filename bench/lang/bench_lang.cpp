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

void timeCommand(lang::Session &s, const char *name, const char *commands)
{
    double t = bestOf([&] {
        if (!s.eval(commands)) std::fprintf(stderr, "%s failed: %s\n", name, s.lastError().c_str());
    });
    std::printf("%s %.6f\n", name, t);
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

    timeCommand(s, "builtin_calls", "for k = 1:1e5, y = 2 * k; end");
    timeCommand(s, "module_calls", "for k = 1:1e5, y = onedouble(k); end");
    return 0;
}
