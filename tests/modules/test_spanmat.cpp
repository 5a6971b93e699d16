// spanmat: Euclidean distances between the columns of two matrices, bit
// for bit as the plain pow loop sums them, and its refusals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// The loop as first written: pow of A minus B, summed in k order.
Values plainDistances(const Values &A, const Values &B, int d, int p, int q)
{
    // The elements start at zero. With d equal to 0 the inner loop does not run and each distance
    // is the root of 0, which is 0.
    Values D(size_t(p) * q);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < q; ++j) {
            double sum = 0.0;
            // Columns are contiguous, so element k of column i of A is at k + i * d. The order of
            // k matters: floating-point addition is not associative, and the kernels are compared
            // with this sum bit for bit.
            for (int k = 0; k < d; ++k)
                sum = sum + std::pow(A[k + i * d] - B[k + j * d], 2.0);
            D[i + j * p] = std::sqrt(sum);
        }
    return D;
}

struct DistanceCase {
    // A is d by p, B is d by q and D is p by q, each stored column by column.
    uint64_t d, p, q;
    Values A, B, D;
};

TEST(Spanmat, DistancesOfSmallPointSets)
{
    // In the second case the points 1, 2, 4 are measured against 0 and 10, so the first column of
    // D is 1, 2, 4 and the second 9, 8, 6. Zero rows still give a full 3x2 result of zeros, while
    // zero columns on either side give a result without elements that keeps its p by q shape.
    const DistanceCase cases[] = {
        {2, 2, 1, {0, 0, 3, 4}, {0, 0}, {0, 5}},
        {1, 3, 2, {1, 2, 4}, {0, 10}, {1, 2, 4, 9, 8, 6}},
        {0, 3, 2, {}, {}, {0, 0, 0, 0, 0, 0}},
        {2, 0, 3, {}, {1, 2, 3, 4, 5, 6}, {}},
        {2, 3, 0, {1, 2, 3, 4, 5, 6}, {}, {}},
        {1, 1, 1, {INFINITY}, {1}, {INFINITY}},
    };
    for (const DistanceCase &c : cases) {
        LiveGuard guard;
        Outcome out = callModule("spanmat", 1, {mat(c.d, c.p, c.A), mat(c.d, c.q, c.B)});
        ASSERT_FALSE(out.failed) << out.error;
        EXPECT_EQ(dims(out.result(0)), (Dims{c.p, c.q}));
        EXPECT_EQ(real(out.result(0)), c.D);
    }
}

// Values of every sign and magnitude: zeros, subnormals, squares that
// underflow or overflow, and now and then an infinity or a NaN.
double wideValue(std::mt19937_64 &random)
{
    static const double specials[] = {0.0, -0.0, 5e-324, -2.5e-310, 1e-160, -1.5e154,
                                      1e200, DBL_MAX, INFINITY, -INFINITY, NAN, -NAN};
    // Of the 50 equally likely picks the first 12 select a special value, and 4 of those are
    // infinities or NaNs. The other picks scale a normal value by a power of ten between -160 and
    // 160, so that a square such as that of 1e160 overflows.
    std::uniform_int_distribution<int> pick(0, 49), exponent(-160, 160);
    size_t n = size_t(pick(random));
    if (n < std::size(specials))
        return specials[n];
    return std::normal_distribution<double>(0.0, 1.0)(random) * std::pow(10.0, exponent(random));
}

double ordinaryValue(std::mt19937_64 &random) { return std::normal_distribution<double>(0.0, 1e3)(random); }

// The module, and its builds pinned to one kernel each; a kernel the
// processor or system lacks is skipped, and said so.
struct KernelBuild {
    const char *module;
    bool available;
};

std::vector<KernelBuild> kernelBuilds()
{
    // The unpinned module and the SSE2 build are expected to run everywhere. The builtin returns
    // an int, which braces do not narrow to bool, hence the explicit conversions.
    return {{"spanmat", true},
            {"spanmat_sse2", true},
            {"spanmat_avx2", bool(__builtin_cpu_supports("avx2"))},
            {"spanmat_avx512", bool(__builtin_cpu_supports("avx512f"))}};
}

// Shapes with partial tiles on both sides, odd and even row counts of D,
// columns longer than the module takes at once, and more columns of A
// than one panel holds.
TEST(Spanmat, EveryKernelGivesEveryElementThePlainLoopsBits)
{
    // Each entry is d, p, q. The last one has no rows, so both the module and the plain loop must
    // give zeros.
    const int shapes[][3] = {{16, 37, 29}, {3, 4, 4}, {5, 9, 6}, {1, 2, 7}, {16, 40, 30}, {300, 5, 11},
                             {130, 8, 13}, {257, 12, 6}, {64, 300, 7}, {65, 151, 13}, {2, 4099, 3},
                             {7, 33, 25}, {64, 17, 12}, {1, 1, 1}, {0, 5, 3}};
    double (*const values[])(std::mt19937_64 &) = {ordinaryValue, wideValue};
    for (const KernelBuild &kernel : kernelBuilds()) {
        if (!kernel.available) {
            std::printf("%s: skipped, this processor or system lacks its instructions\n", kernel.module);
            continue;
        }
        // The generator restarts from the same seed for each kernel, and the shapes come in the
        // same order, so every kernel is given the same matrices and a failure can be repeated.
        std::mt19937_64 random(7);
        for (auto value : values)
            for (const auto &s : shapes) {
                int d = s[0], p = s[1], q = s[2];
                Values A(size_t(d) * p), B(size_t(d) * q);
                for (double &v : A)
                    v = value(random);
                for (double &v : B)
                    v = value(random);
                LiveGuard guard;
                Outcome out = callModule(kernel.module, 1, {mat(d, p, A), mat(d, q, B)});
                ASSERT_FALSE(out.failed) << kernel.module << ": " << out.error;
                Values expected = plainDistances(A, B, d, p, q);
                Values actual = real(out.result(0));
                // The sizes must agree before the byte comparison below, which would otherwise
                // read past the shorter vector.
                ASSERT_EQ(actual.size(), expected.size());
                // Comparing bytes lets a NaN match a NaN of the same bits, which == would reject,
                // and tells apart NaNs that differ in sign or payload.
                EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(double)), 0)
                    << kernel.module << ": " << d << "x" << p << " against " << d << "x" << q
                    << (value == wideValue ? ", wide values" : "");
            }
    }
}

// The runtime library's own reading of the processor and the system's
// saved register states, against the module's.
TEST(Spanmat, EachCallTakesTheWidestKernelTheMachineAllows)
{
    // The tests run from the widest set down, because a processor with avx512f reports avx2 as
    // well.
    const char *widest = __builtin_cpu_supports("avx512f") ? "avx512"
                         : __builtin_cpu_supports("avx2")  ? "avx2"
                                                           : "sse2";
    LiveGuard guard;
    // The second round checks that the choice and its printed line are the same when the module is
    // called again.
    for (int call = 0; call < 2; ++call) {
        Outcome out = callModule("spanmat_said", 1, {mat(1, 1, {3}), mat(1, 1, {0})});
        ASSERT_FALSE(out.failed) << out.error;
        EXPECT_EQ(out.printed(), std::string("kernel ") + widest + "\n");
        EXPECT_EQ(real(out.result(0)), (Values{3}));
    }
}

TEST(Spanmat, APinnedKernelTheMachineLacksIsRefused)
{
    // On a machine that has all the kernels the loop makes no call and the test passes without
    // checking anything.
    for (const KernelBuild &kernel : kernelBuilds()) {
        if (kernel.available)
            continue;
        LiveGuard guard;
        Outcome out = callModule(kernel.module, 1, {mat(1, 1, {3}), mat(1, 1, {0})});
        EXPECT_TRUE(out.failed) << kernel.module;
        EXPECT_EQ(out.error, "This processor or system lacks the pinned kernel.");
    }
}

TEST(Spanmat, ComplexArgumentsAreMeasuredByTheirRealParts)
{
    LiveGuard guard;
    // The real parts differ by 3 and 4, which gives 5. Had the imaginary differences 49 and 59
    // counted too, the result would be about 76.9.
    Outcome out = callModule("spanmat", 1, {cplx(2, 1, {3, 4}, {50, 60}), cplx(2, 1, {0, 0}, {1, 1})});
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_EQ(real(out.result(0)), (Values{5}));
    EXPECT_TRUE(imag(out.result(0)).empty());
}

TEST(Spanmat, RefusalsInOrder)
{
    struct RefusalCase {
        const char *label;
        std::vector<tvArray> args;
        std::string error;
    };
    LiveGuard guard;
    // The cases fix the order of the checks: argument count, then row counts, then the class of
    // input 1, then that of input 2. A text A with 2 rows against 3 is therefore reported as a
    // size mismatch, and two text inputs with equal row counts are reported as a fault of input 1.
    RefusalCase cases[] = {
        {"none", {}, "SPANMAT requires two input arguments."},
        {"one", {mat(2, 2, {1, 2, 3, 4})}, "SPANMAT requires two input arguments."},
        {"three", {row({1}), row({1}), row({1})}, "SPANMAT requires two input arguments."},
        {"rows differ", {mat(2, 3, {1, 2, 3, 4, 5, 6}), mat(3, 3, Values(9, 1.0))}, "Matrix sizes mismatch!"},
        {"rows differ, text", {empty(2, 3, tvCHAR_CLASS), mat(3, 3, Values(9, 1.0))}, "Matrix sizes mismatch!"},
        {"text A", {str("ab"), row({1, 2})}, "Input 1 is not a full numerical array!"},
        {"sparse A", {sparse(1, 2, {{0, 1, 3.0}}), row({1, 2})}, "Input 1 is not a full numerical array!"},
        {"single A", {numeric(tvSINGLE_CLASS, 1, 2, {1, 2}), row({1, 2})}, "Input 1 is not a full numerical array!"},
        {"cell A", {cells({scalar(1)}), row({1})}, "Input 1 is not a full numerical array!"},
        {"both bad, A first", {str("a"), str("b")}, "Input 1 is not a full numerical array!"},
        {"int32 B", {row({1, 2}), numeric(tvINT32_CLASS, 1, 2, {1, 2})}, "Input 2 is not a full numerical array!"},
        {"logical B", {row({1}), logical(1, 1, {true})}, "Input 2 is not a full numerical array!"},
        {"sparse B", {row({1, 2}), sparse(1, 3, {})}, "Input 2 is not a full numerical array!"},
    };
    for (RefusalCase &c : cases) {
        // The call destroys the arrays of the case, so a case cannot be called a second time.
        Outcome out = callModule("spanmat", 1, c.args);
        EXPECT_TRUE(out.failed) << c.label;
        EXPECT_EQ(out.error, c.error) << c.label;
    }
}

} // namespace
