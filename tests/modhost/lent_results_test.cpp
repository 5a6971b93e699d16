// Big results of a module out of process reach the host in the module
// host's own sections, mapped instead of copied: they hold the module's
// values, a section is not reused while the host maps it, each goes back
// once its array is gone, and an array outlives the module host that lent
// its data.  The other architecture's module host serves, as it does a
// session without being asked.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/modhost/module_host.h"
#include "tests/support/modcall.h"

using namespace ts;

namespace {

const modhost::Arch kArch = modhost::otherArch();

std::string otherModule(const char *name)
{
    return modhost::programFolder(kArch) + name + modhost::moduleSuffix(kArch);
}

// 400 x 400 doubles: 1.28 MB a part, enough to be lent.
constexpr uint64_t kSide = 400;

Values pattern(double seed)
{
    Values v(kSide * kSide);
    for (size_t k = 0; k < v.size(); ++k)
        v[k] = seed * 1000 + double(k % 977) / 7;
    return v;
}

Values twice(Values v)
{
    for (double &x : v)
        x *= 2;
    return v;
}

Owned call(modhost::RemoteModule &module, const char *name, const std::vector<const tvArray_tag *> &args)
{
    RecordingSink sink;
    tek::CallResult r;
    module.call(name, 1, args, sink, r);
    EXPECT_FALSE(r.failed) << r.error;
    return Owned(r.results.empty() ? nullptr : r.results[0]);
}

uint64_t lentSections(modhost::ModuleHosts &hosts)
{
    uint64_t arrays = 0, blocks = 0, lent = UINT64_MAX;
    EXPECT_TRUE(hosts.liveCounts(kArch, arrays, blocks, &lent));
    return lent;
}

TEST(LentResults, HoldTheModulesValuesAndGoBackWhenTheirArraysGo)
{
    LiveGuard guard;
    modhost::ModuleHosts hosts;
    modhost::RemoteModule alldouble(hosts, kArch, otherModule("alldouble"));
    ASSERT_TRUE(alldouble.loaded()) << alldouble.error();
    const Owned x1 = own(cplx(kSide, kSide, pattern(1), pattern(-1)));
    const Owned x2 = own(cplx(kSide, kSide, pattern(2), pattern(-2)));

    Owned kept = call(alldouble, "alldouble", {x1.get()});
    ASSERT_TRUE(kept);
    EXPECT_EQ(lentSections(hosts), 2u) << "its real and its imaginary part";
    // Sections come back and are used again call after call; the one the
    // host still maps is not among them.
    for (int k = 0; k < 6; ++k) {
        const Owned &x = k % 2 ? x2 : x1;  // the last one differs from what the host kept
        const Owned y = call(alldouble, "alldouble", {x.get()});
        ASSERT_TRUE(y);
        EXPECT_EQ(dims(y.get()), (Dims{kSide, kSide}));
        EXPECT_EQ(real(y.get()), twice(real(x.get()))) << "call " << k;
        EXPECT_EQ(imag(y.get()), twice(imag(x.get()))) << "call " << k;
        EXPECT_LE(lentSections(hosts), 4u);
    }
    EXPECT_EQ(real(kept.get()), twice(pattern(1)));
    EXPECT_EQ(imag(kept.get()), twice(pattern(-1)));
    kept.reset();
    EXPECT_EQ(lentSections(hosts), 0u) << "every section went back with the request after its array went";

    // A small result is sent as it always was.
    const Owned small = own(cplx(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8}));
    const Owned y = call(alldouble, "alldouble", {small.get()});
    EXPECT_EQ(real(y.get()), (Values{2, 4, 6, 8}));
    EXPECT_EQ(lentSections(hosts), 0u);
}

// A real result lends one section; its values are the module's, here each
// distance summed in the order spanmat documents.
TEST(LentResults, ARealResultLendsOneSection)
{
    LiveGuard guard;
    modhost::ModuleHosts hosts;
    modhost::RemoteModule spanmat(hosts, kArch, otherModule("spanmat"));
    ASSERT_TRUE(spanmat.loaded()) << spanmat.error();
    const uint64_t d = 3, p = 500, q = 400;
    Values a(d * p), b(d * q);
    for (size_t k = 0; k < a.size(); ++k)
        a[k] = std::sin(double(k));
    for (size_t k = 0; k < b.size(); ++k)
        b[k] = std::cos(double(k));
    const Owned A = own(mat(d, p, a)), B = own(mat(d, q, b));
    const Owned D = call(spanmat, "spanmat", {A.get(), B.get()});
    ASSERT_TRUE(D);
    EXPECT_EQ(lentSections(hosts), 1u);
    EXPECT_FALSE(tvIsComplex(D.get()));
    ASSERT_EQ(dims(D.get()), (Dims{p, q}));
    const double *got = tvGetPr(D.get());
    for (uint64_t i = 0; i < p; i += 37)
        for (uint64_t j = 0; j < q; j += 41) {
            double sum = 0.0;
            for (uint64_t k = 0; k < d; ++k) {
                const double diff = a[i * d + k] - b[j * d + k];
                sum += diff * diff;
            }
            EXPECT_EQ(got[i + j * p], std::sqrt(sum)) << i << ", " << j;
        }
}

// A module that kept a pointer into a result it returned faults on it
// once the result is the host's; the host's values stay as they were.
TEST(LentResults, AModuleCannotWriteToWhatItLent)
{
    LiveGuard guard;
    modhost::ModuleHosts hosts;
    modhost::RemoteModule probe(hosts, kArch, otherModule("lendprobe"));
    ASSERT_TRUE(probe.loaded()) << probe.error();
    const Owned y = call(probe, "lendprobe", {});
    ASSERT_TRUE(y);
    EXPECT_EQ(lentSections(hosts), 1u);
    const Owned scribble = own(str("scribble"));
    RecordingSink sink;
    tek::CallResult r;
    probe.call("lendprobe", 0, {scribble.get()}, sink, r);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error.rfind("lendprobe crashed: access violation", 0), 0u) << r.error;
    EXPECT_EQ(real(y.get()), Values(200000, 1.0));
}

TEST(LentResults, OutliveTheirModuleHost)
{
    LiveGuard guard;
    modhost::ModuleHosts hosts;
    modhost::RemoteModule alldouble(hosts, kArch, otherModule("alldouble"));
    ASSERT_TRUE(alldouble.loaded()) << alldouble.error();
    const Owned x = own(cplx(kSide, kSide, pattern(3), pattern(4)));
    Owned y = call(alldouble, "alldouble", {x.get()});
    ASSERT_TRUE(y);
    hosts.discard(kArch);
    EXPECT_EQ(hosts.processId(kArch), 0u);
    EXPECT_EQ(real(y.get()), twice(pattern(3)));
    tvGetPr(y.get())[0] = 17;  // the host's to change as well as to read
    EXPECT_EQ(real(y.get())[0], 17);
    y.reset();
    // A fresh module host lends afresh.
    const Owned z = call(alldouble, "alldouble", {x.get()});
    EXPECT_EQ(imag(z.get()), twice(pattern(4)));
    EXPECT_EQ(lentSections(hosts), 2u);
}

}  // namespace
