// The engine library's speed, measured side by side in one run:
//   bulk     engPutVariable + engGetVariable of 1e7 doubles against memcpy
//            of the same 80 MB in this process;
//   latency  an empty engEvalString round trip against a one-byte ping-pong
//            over a pipe pair with a child process.
// Prints "key value" lines, ratios last.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/eng.h"
#include "runtime/tv/tvhost.h"

namespace {

constexpr size_t kElements = 10000000;
constexpr int kBulkRounds = 5;
constexpr int kPings = 2000;

double now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double memcpySeconds(const double *src)
{
    std::vector<double> dst(kElements, 1.0);
    std::vector<double> times;
    for (int r = 0; r < kBulkRounds; ++r) {
        const double t0 = now();
        std::memcpy(dst.data(), src, kElements * sizeof(double));
        times.push_back(now() - t0);
    }
    if (dst[kElements / 2] != src[kElements / 2])
        std::printf("memcpy_mismatch 1\n");
    return median(times);
}

// The same copy into memory just allocated: what any new copy of an array
// pays for first-touch page faults, shown for context.
double freshMemcpySeconds(const double *src)
{
    std::vector<double> times;
    for (int r = 0; r < kBulkRounds; ++r) {
        const double t0 = now();
        auto *fresh = static_cast<double *>(std::malloc(kElements * sizeof(double)));
        std::memcpy(fresh, src, kElements * sizeof(double));
        times.push_back(now() - t0);
        std::free(fresh);
    }
    return median(times);
}

struct RoundTrip {
    double put, get, both;
};

// Each round puts the array and fetches it back as a new array, which is
// compared with the original and destroyed.  The first round also makes
// the engine's variable and so is shown apart.
RoundTrip roundTripSeconds(Engine *e, tvArray big, double &first)
{
    std::vector<double> puts, gets, both;
    for (int r = 0; r <= kBulkRounds; ++r) {
        const double t0 = now();
        engPutVariable(e, "big", big);
        const double t1 = now();
        tvArray back = engGetVariable(e, "big");
        const double t2 = now();
        if (!back || std::memcmp(tvGetPr(back), tvGetPr(big), kElements * sizeof(double)) != 0)
            std::printf("roundtrip_mismatch 1\n");
        if (back)
            tvDestroyArray(back);
        if (r == 0) {
            first = t2 - t0;
            continue;
        }
        puts.push_back(t1 - t0);
        gets.push_back(t2 - t1);
        both.push_back(t2 - t0);
    }
    return {median(puts), median(gets), median(both)};
}

double evalMicros(Engine *e)
{
    std::vector<double> times;
    for (int k = 0; k < kPings; ++k) {
        const double t0 = now();
        engEvalString(e, "");
        times.push_back((now() - t0) * 1e6);
    }
    return median(times);
}

// The child side of the ping-pong: sends every byte back.
int pong(HANDLE in, HANDLE out)
{
    char c;
    DWORD n;
    while (ReadFile(in, &c, 1, &n, nullptr) && n == 1 && WriteFile(out, &c, 1, &n, nullptr)) {
    }
    return 0;
}

double pingPongMicros()
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE toChildR, toChildW, fromChildR, fromChildW;
    CreatePipe(&toChildR, &toChildW, &sa, 0);
    CreatePipe(&fromChildR, &fromChildW, &sa, 0);
    SetHandleInformation(toChildW, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromChildR, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --pong " +
                       std::to_wstring(reinterpret_cast<uintptr_t>(toChildR)) + L" " +
                       std::to_wstring(reinterpret_cast<uintptr_t>(fromChildW));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return -1;
    CloseHandle(toChildR);
    CloseHandle(fromChildW);
    std::vector<double> times;
    char c = 'x';
    DWORD n;
    for (int k = 0; k < kPings; ++k) {
        const double t0 = now();
        WriteFile(toChildW, &c, 1, &n, nullptr);
        ReadFile(fromChildR, &c, 1, &n, nullptr);
        times.push_back((now() - t0) * 1e6);
    }
    CloseHandle(toChildW);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(fromChildR);
    return median(times);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--pong") == 0)
        return pong(reinterpret_cast<HANDLE>(std::strtoull(argv[2], nullptr, 10)),
                    reinterpret_cast<HANDLE>(std::strtoull(argv[3], nullptr, 10)));
    Engine *e = engOpen(nullptr);
    if (!e) {
        std::fprintf(stderr, "no engine\n");
        return 1;
    }
    tvArray big = tvCreateDoubleMatrix_730(kElements, 1, tvREAL);
    double *p = tvGetPr(big);
    for (size_t k = 0; k < kElements; ++k)
        p[k] = k * 0.5;
    const double copy = memcpySeconds(p);
    const double freshCopy = freshMemcpySeconds(p);
    double first = 0;
    const RoundTrip trip = roundTripSeconds(e, big, first);
    const double eval = evalMicros(e);
    const double ping = pingPongMicros();
    tvDestroyArray(big);
    engClose(e);
    const double mb = kElements * sizeof(double) / 1e6;
    std::printf("memcpy_80MB_ms %.2f\n", copy * 1e3);
    std::printf("fresh_malloc_memcpy_80MB_ms %.2f\n", freshCopy * 1e3);
    std::printf("put_80MB_ms %.2f\n", trip.put * 1e3);
    std::printf("get_80MB_ms %.2f\n", trip.get * 1e3);
    std::printf("put_get_80MB_ms %.2f\n", trip.both * 1e3);
    std::printf("put_get_first_round_ms %.2f\n", first * 1e3);
    std::printf("memcpy_MBps %.0f\n", mb / copy);
    std::printf("put_get_MBps_per_direction %.0f\n", 2 * mb / trip.both);
    std::printf("empty_eval_median_us %.1f\n", eval);
    std::printf("pipe_pingpong_median_us %.1f\n", ping);
    std::printf("ratio_put_get_per_direction_vs_memcpy %.3f\n", 2 * copy / trip.both);
    std::printf("ratio_put_plus_get_vs_one_memcpy %.3f\n", copy / trip.both);
    std::printf("ratio_empty_eval_vs_pingpong %.2f\n", eval / ping);
    return 0;
}
