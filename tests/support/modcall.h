/*
** modcall.h - calling a built module from a test, tersely.
**
**   #include "tests/support/modcall.h"
**   using namespace ts;
**
**   TEST(Ordvec, SortsARow) {
**       LiveGuard guard;                              // first: checked last
**       Outcome out = callModule("ordvec", 2, {row({3, 1, 2})});
**       ASSERT_FALSE(out.failed) << out.error;
**       EXPECT_EQ(real(out.result(0)), (std::vector<double>{1, 2, 3}));
**       EXPECT_EQ(dims(out.result(1)), (Dims{1, 3}));
**       EXPECT_EQ(out.printed(), "");
**   }
**
** Builders (row, col, mat, cplx, str, numeric, logical, sparse, records,
** cells, empty, nd) return a NEW array that you own: hand it to callModule
** (which destroys the arguments after the call) or wrap it with own().
** callModule finds NAME.tekw64 / NAME.tekw32 beside the test program,
** calls it through the host's call path with a recording sink and gives
** back an Outcome that owns the results and copies of put variables.
** With TARVEK_TEST_THROUGH_MODULE_HOST set, a test calls the other
** architecture's build of NAME (an x86-64 test NAME.tekw32, an i386 one
** NAME.tekw64) through that architecture's module host instead, and
** checks that the module host holds nothing more after each call.
** ServedModule loads a module once for many calls, as callModule would.
** LiveGuard fails the test if any array or tvCalloc block created after it
** is still alive when it goes (declare it before everything else).
*/
#ifndef TARVEK_TESTS_SUPPORT_MODCALL_H
#define TARVEK_TESTS_SUPPORT_MODCALL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tek/tekhost.h"
#include "runtime/tv/tvhost.h"

namespace modhost {
class RemoteModule;
}

namespace ts {

struct ArrayDeleter {
    void operator()(tvArray a) const { tvDestroyArray(a); }
};
using Owned = std::unique_ptr<tvArray_tag, ArrayDeleter>;
using Dims = std::vector<uint64_t>;
using Values = std::vector<double>;

inline Owned own(tvArray a) { return Owned(a); }

/* ---- argument builders: values column by column ---- */
tvArray scalar(double v);
tvArray row(const Values &v);
tvArray col(const Values &v);
tvArray mat(uint64_t m, uint64_t n, const Values &v);
tvArray cplx(uint64_t m, uint64_t n, const Values &re, const Values &im);
tvArray nd(const Dims &dims, const Values &v);
/* An all-zero array of any element class (double, single, ints, logical, char). */
tvArray empty(uint64_t m, uint64_t n, tvClassID cls = tvDOUBLE_CLASS);
/* Any numeric class; values are converted to it; im non-empty makes it complex. */
tvArray numeric(tvClassID cls, uint64_t m, uint64_t n, const Values &re, const Values &im = {});
tvArray logical(uint64_t m, uint64_t n, const std::vector<bool> &v);
tvArray str(const std::string &text);
struct Entry {
    uint64_t row, col;
    double re, im = 0.0;
};
/* Sparse double from entries in any order; complex when asked. */
tvArray sparse(uint64_t m, uint64_t n, const std::vector<Entry> &entries, bool complex = false);
/* A 1 x records.size() struct array; each record lists its field values
** in field order (null leaves a field unset).  The struct takes them. */
tvArray records(const std::vector<std::string> &fields,
                const std::vector<std::vector<tvArray>> &values);
/* A 1 x values.size() cell array that takes the values (null: empty cell). */
tvArray cells(const std::vector<tvArray> &values);

/* ---- reading results back ---- */
Dims dims(const tvArray_tag *a);
std::string className(const tvArray_tag *a);
/* Every element as a double (any numeric, logical or char class);
** for sparse arrays the stored values only. */
Values real(const tvArray_tag *a);
Values imag(const tvArray_tag *a);
std::string text(const tvArray_tag *a);
/* Equal element by element, NaN equal to NaN and the sign of zero counted. */
bool sameValues(const Values &a, const Values &b);

/* ---- calling ---- */
struct Event {
    enum Kind { Print, Warning, Put } kind;
    std::string text; /* printed text, warning message, or variable name */
    bool operator==(const Event &) const = default;
};

struct Outcome {
    bool failed = false;
    std::string error;
    std::vector<Owned> results;    /* max(nlhs,1) slots; empty slots null */
    std::vector<Event> events;     /* in the order the module reported them */
    std::vector<std::pair<std::string, Owned>> variables; /* put variables (copies) */

    const tvArray_tag *result(size_t i = 0) const;
    /* All printed text, joined. */
    std::string printed() const;
    std::vector<std::string> warnings() const;
    /* The put variable of that name, or null. */
    const tvArray_tag *variable(const std::string &name) const;
};

struct CallOptions {
    std::string functionName; /* defaults to the module name */
    bool refusePuts = false;  /* the workspace refuses every variable */
};

/* Whether callModule reaches the i386 modules. */
bool callsI386Modules();
/* Full path of NAME plus the suffix of the modules callModule calls, in their folder. */
std::string modulePath(const std::string &name);
/* Loads the module and calls it; the arguments are destroyed afterwards. */
Outcome callModule(const std::string &name, int nlhs, const std::vector<tvArray> &args,
                   const CallOptions &options = {});
/* The same for a module already loaded. */
Outcome callLoaded(tek::Module &module, const std::string &functionName, int nlhs,
                   const std::vector<tvArray> &args, const CallOptions &options = {});

/* A module loaded where callModule would call it: in process, or in the
** other architecture's module host. */
class ServedModule {
public:
    explicit ServedModule(const std::string &name);
    ~ServedModule();
    ServedModule(const ServedModule &) = delete;
    ServedModule &operator=(const ServedModule &) = delete;
    bool loaded() const;
    const std::string &error() const;
    /* As callModule; the arguments are destroyed afterwards. */
    Outcome call(const std::string &functionName, int nlhs, const std::vector<tvArray> &args,
                 const CallOptions &options = {});

private:
    std::unique_ptr<tek::Module> local_;
    std::unique_ptr<modhost::RemoteModule> remote_;
};

/* The recording sink behind callModule, for tests that drive tek::call. */
class RecordingSink : public tek::CallSink {
public:
    explicit RecordingSink(bool refusePuts = false) : refusePuts_(refusePuts) {}
    void print(std::string_view text) override;
    void warn(std::string_view message) override;
    bool putVariable(std::string_view workspace, std::string_view name,
                     const tvArray_tag *value) override;
    std::vector<Event> events;
    std::vector<std::pair<std::string, Owned>> variables;

private:
    bool refusePuts_;
};

/* Whether the text is a valid variable name: a letter, then letters,
** digits and underscores, at most 63 characters. */
bool isVariableName(std::string_view name);

/* Fails the test when arrays or blocks made after it outlive it. */
class LiveGuard {
public:
    LiveGuard();
    ~LiveGuard();
    LiveGuard(const LiveGuard &) = delete;
    LiveGuard &operator=(const LiveGuard &) = delete;

private:
    size_t arrays_;
    size_t blocks_;
};

} // namespace ts

#endif
