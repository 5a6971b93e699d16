// Prints "name ns-per-step ratio" lines: what making, querying, copying and
// releasing small arrays costs in the array library (real scalars above all,
// and a module's whole use of one), each the best of several rounds, beside a
// call into the library that does no work (the ratio's unit), so that figures
// of two builds compare even on a busy machine.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "runtime/tv/tvhost.h"

namespace {

constexpr int kRounds = 15;
constexpr int kSteps = 200000;

template <typename Step>
double bestNanosPerStep(Step step)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 1; k <= kSteps; ++k)
            step(k);
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best / kSteps * 1e9;
}

volatile double sink;

// What a module that doubles its scalar argument asks of the library.
void doubleScalar(tvArray *out, const tvArray_tag *input)
{
    if (tvGetM(input) != 1 || tvGetN(input) != 1 || tvIsComplex(input) || !tvIsDouble(input) ||
        tvIsSparse(input))
        return;
    *out = tvCreateDoubleMatrix(static_cast<int>(tvGetM(input)), static_cast<int>(tvGetN(input)), tvREAL);
    tvGetPr(*out)[0] = 2.0 * tvGetPr(input)[0];
}

} // namespace

int main()
{
    tvArray x = tvCreateDoubleScalar(0);
    double *element = tvRealScalarElement(x);
    tvArray cell = tvCreateCellMatrix_730(1, 2);
    tvSetCell_730(cell, 0, tvCreateDoubleScalar(1));
    tvSetCell_730(cell, 1, tvCreateDoubleScalar(2));
    double crossing = bestNanosPerStep([](int k) { sink = tvIsNaN(k); });
    struct Figure {
        const char *name;
        double nanos;
    } figures[] = {
        {"crossing", crossing},
        {"scalar_made_and_destroyed", bestNanosPerStep([](int k) {
             tvArray a = tvCreateDoubleMatrix(1, 1, tvREAL);
             tvGetPr(a)[0] = k;
             tvDestroyArray(a);
         })},
        {"scalar_value_made_and_destroyed", bestNanosPerStep([](int k) {
             tvArray a = tvCreateDoubleScalar(k);
             tvDestroyArray(a);
         })},
        {"matrix_made_and_destroyed", bestNanosPerStep([](int) { tvDestroyArray(tvCreateDoubleMatrix(2, 3, tvREAL)); })},
        {"cell_made_and_destroyed", bestNanosPerStep([](int) { tvDestroyArray(tvCreateCellMatrix_730(1, 2)); })},
        {"struct_made_and_destroyed", bestNanosPerStep([](int) {
             const char *fields[] = {"a", "b"};
             tvDestroyArray(tvCreateStructMatrix_730(1, 1, 2, fields));
         })},
        {"sparse_made_and_destroyed", bestNanosPerStep([](int) { tvDestroyArray(tvCreateSparse_730(3, 3, 2, tvREAL)); })},
        {"cell_of_scalars_copied", bestNanosPerStep([cell](int) { tvDestroyArray(tvDuplicateArray(cell)); })},
        {"scalar_questions", bestNanosPerStep([x](int) {
             sink = static_cast<double>(tvGetM(x) + tvGetN(x) + tvIsComplex(x) + tvIsDouble(x) + tvIsSparse(x)) +
                    *tvGetPr(x);
         })},
        {"module_body", bestNanosPerStep([x, element](int k) {
             *element = k;
             tvArray y = nullptr;
             doubleScalar(&y, x);
             sink = *tvGetPr(y);
             tvDestroyArray(y);
         })},
    };
    for (const Figure &f : figures)
        std::printf("%s %.2f %.2f\n", f.name, f.nanos, f.nanos / crossing);
    tvDestroyArray(x);
    tvDestroyArray(cell);
    return tvLiveArrayCount() == 0 ? 0 : 1;
}
