// What the module benchmarks share: a clock, a sink that drops what a
// call reports, and arguments read from raw little-endian double files.
#ifndef TARVEK_BENCH_MODULES_BENCH_TIMING_H
#define TARVEK_BENCH_MODULES_BENCH_TIMING_H

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "runtime/tek/tekhost.h"
#include "runtime/tv/tvhost.h"

class QuietSink : public tek::CallSink {
public:
    void print(std::string_view) override {}
    void warn(std::string_view) override {}
    bool putVariable(std::string_view, std::string_view, const tvArray_tag *) override { return false; }
};

inline double now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

// An m x n double matrix of the file's values, column by column.
inline tvArray readMatrix(const char *file, size_t m, size_t n)
{
    tvArray a = tvCreateDoubleMatrix_730(m, n, tvREAL);
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char *>(tvGetPr(a)), std::streamsize(m * n * sizeof(double)));
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file);
        std::exit(2);
    }
    return a;
}

#endif
