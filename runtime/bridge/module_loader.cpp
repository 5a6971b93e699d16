// Modules on the search path, loaded once and called through the one
// call path of the extension host: in process when the module is of this
// program's architecture, through a module host otherwise and for the
// modules isolated on request.
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "../modhost/module_host.h"
#include "../tek/tekhost.h"
#include "../tv/tvhost.h"
#include "bridge.h"
#include "../lang/builtins.h"
#include "../lang/error.h"
#include "../lang/names.h"
#include "../lang/search_path.h"

namespace lang {

namespace {

struct LoadedModule {
    std::string name;  // the name it was called by, which the call reports
    std::optional<tek::Module> module;              // in process
    std::unique_ptr<modhost::RemoteModule> remote;  // or in a module host
    explicit LoadedModule(std::string n) : name(std::move(n)) {}
};

class ContextSink : public tek::CallSink {
public:
    explicit ContextSink(Context &ctx) : ctx(&ctx) {}
    explicit ContextSink(std::nullptr_t) {}
    void print(std::string_view text) override { ctx->print(text); }
    void warn(std::string_view message) override { ctx->warn(message); }
    bool putVariable(std::string_view workspace, std::string_view name, const tvArray_tag *value) override
    {
        if (workspace != "base" || !value) return false;
        ctx->setBaseVariable(name, fromHostArray(value));
        return true;
    }

    Context *ctx = nullptr;
};

// What one call needs.
struct CallBuffers {
    std::vector<const tvArray_tag *> args;
    tek::CallResult result;
    // Real double scalar arguments of the last call, kept for the next one
    // to write its values into (by position; null where none is kept).
    struct KeptScalar {
        tvArray array = nullptr;
        double *element = nullptr;
    };
    static constexpr size_t kKeptScalars = ModuleLoader::kInlineArgs;
    KeptScalar keptScalars[kKeptScalars];
    std::string error;  // of a call for one result
};

// A real double scalar argument goes into the array kept at its position
// when there is one; otherwise it is made anew.
tvArray argumentArray(CallBuffers &b, size_t k, const Value &v)
{
    if (v.isRealScalar() && k < CallBuffers::kKeptScalars && b.keptScalars[k].array) {
        *b.keptScalars[k].element = v.realScalar();
        return b.keptScalars[k].array;
    }
    return toHostArray(v);
}

// An argument array the call is done with.  The module may have destroyed
// it (then it is no live array) or stored it in a container, which owns
// it from then on: a result's, which goes with that result, or another
// argument's.  Otherwise it is released.
void releaseArgument(const tvArray_tag *argument)
{
    tvArray a = const_cast<tvArray>(argument);
    if (!tvIsStoredArray(a)) tvDestroyArray(a);
}

// After the call: scalar arguments the module left live, unstored real
// scalars are kept, with the place of their element.  Nothing else made
// in the call can be live and unstored at their address by now: the
// call's own arrays are released, or handed back as fresh copies of any
// argument they alias, or stored.  Until the next call no other code
// holds a kept array, so that call may write its element directly.
// `element` is where tvRealScalarElement finds the argument's element,
// null when it is no such scalar any more.
void settleKept(CallBuffers::KeptScalar &kept, tvArray a, double *element)
{
    if (!element) {
        kept = {};
        releaseArgument(a);
        return;
    }
    // Stored only when changed, which they seldom are: the next call reads
    // both at once, and a store of the pair as one would hold those reads
    // up.  A speed hint, measured with the others (see callForOne).
    if (kept.array != a) kept.array = a;
    if (kept.element != element) kept.element = element;
}

// The same for an argument of a call that may have made it anew rather
// than pass the array kept at its position.
void keepOrRelease(CallBuffers &b, size_t k, const tvArray_tag *argument)
{
    tvArray a = const_cast<tvArray>(argument);
    if (k < CallBuffers::kKeptScalars) {
        CallBuffers::KeptScalar &kept = b.keptScalars[k];
        if (!kept.array || kept.array == a) {
            settleKept(kept, a, tvRealScalarElement(a));
            return;
        }
    }
    releaseArgument(a);
}

// The call's host arrays are released, or kept for the next call, on
// every way out.
class CallArrays {
public:
    CallArrays(CallBuffers &buffers, bool keepScalars) : b_(buffers), keepScalars_(keepScalars) {}
    ~CallArrays()
    {
        for (size_t k = 0; k < b_.args.size(); ++k) {
            if (keepScalars_)
                keepOrRelease(b_, k, b_.args[k]);
            else
                releaseArgument(b_.args[k]);
        }
        for (tvArray a : b_.result.results)
            if (a) tvDestroyArray(a);
        b_.args.clear();
        b_.result.results.clear();
    }
    CallArrays(const CallArrays &) = delete;
    CallArrays &operator=(const CallArrays &) = delete;

private:
    CallBuffers &b_;
    bool keepScalars_;
};

// The same for a call for one result with few arguments, held in fixed
// storage.
struct OneResultArrays {
    static constexpr size_t kArgs = CallBuffers::kKeptScalars;
    CallBuffers &b;
    const tvArray_tag *args[kArgs];
    size_t count = 0;
    tvArray result = nullptr;

    explicit OneResultArrays(CallBuffers &buffers) : b(buffers) {}
    ~OneResultArrays()
    {
        for (size_t k = 0; k < count; ++k) keepOrRelease(b, k, args[k]);
        if (result) tvDestroyArray(result);
    }
    OneResultArrays(const OneResultArrays &) = delete;
    OneResultArrays &operator=(const OneResultArrays &) = delete;
};

class PathModuleLoader : public ModuleLoader {
public:
    explicit PathModuleLoader(Session &session) : session_(session), sink_(nullptr) {}

    ModuleId find(std::string_view name) override
    {
        auto it = byName_.find(name);
        if (it != byName_.end()) return it->second;
        const Where where = resolve(name);
        if (where.path.empty()) return ModuleId::None;
        auto loaded = std::make_unique<LoadedModule>(std::string(name));
        if (where.remote) {
            loaded->remote = std::make_unique<modhost::RemoteModule>(hosts_, where.arch, where.path);
            if (!loaded->remote->loaded())
                raise("Cannot load the module '" + where.path + "': " + loaded->remote->error());
        } else {
            loaded->module.emplace(where.path);
            if (!loaded->module->loaded())
                raise("Cannot load the module '" + where.path + "': " + loaded->module->error());
        }
        newBindingGeneration();
        const ModuleId id = place(std::move(loaded));
        byName_.emplace(std::string(name), id);
        return id;
    }

    void call(Context &ctx, ModuleId id, std::span<const Value *const> args, int nargout,
              std::vector<Value> &results) override
    {
        callLoaded(ctx, loaded(id), args, nargout, results);
    }

    // Most calls in a loop ask for one result: a real scalar is read and
    // released in one step and comes back as a number, with no list of
    // results and no value built for it.  When every argument is a real
    // scalar with an array kept at its position, the values are written
    // into those arrays and nothing is made or converted; the kept arrays
    // are settled before anything here can throw.  Other arguments take
    // the converting path.
    // Speed hints: the paths kept out of line below, the kept pair stored
    // only when changed (settleKept) and the out-of-line cold paths of
    // libtek (call.cpp) and libtv (registry.cpp, array.cpp,
    // creation_failure.cpp) were measured together.  bench/lang's "1e5
    // calls, onedouble", side by side: with every speed hint of runtime/
    // taken out, 88 ns a call against 72 on x86-64 (ratio to the built-in
    // step 3.82 against 2.94) and 71 against 70 on i386; with only the
    // interpreter's taken out, 61 against 57 on x86-64.
    bool callForOne(Context &ctx, ModuleId id, std::span<const Value *const> args, double &scalar,
                    Value &result) override
    {
        LoadedModule &m = loaded(id);
        if (spareInUse_ || args.size() > CallBuffers::kKeptScalars || m.remote)
            return callForOneInList(ctx, m, args, scalar, result);
        Lend lend(spareInUse_);
        const tvArray_tag *argv[CallBuffers::kKeptScalars];
        size_t n = args.size();
        for (size_t k = 0; k < n; ++k) {
            const Value &v = *args[k];
            CallBuffers::KeptScalar &kept = spare_.keptScalars[k];
            if (!kept.array || !v.isRealScalar()) return callForOneConverting(ctx, m, args, scalar, result);
            *kept.element = v.realScalar();
            argv[k] = kept.array;
        }
        sink_.ctx = &ctx;
        tvArray out;
        bool returned = tek::callForOne(*m.module, m.name, std::span<const tvArray_tag *const>(argv, n), sink_,
                                        spare_.error, out);
        double *elements[CallBuffers::kKeptScalars];
        bool taken = tvTakeRealScalarResult(out, &scalar, argv, elements, n);
        for (size_t k = 0; k < n; ++k) {
            CallBuffers::KeptScalar &kept = spare_.keptScalars[k];
            if (elements[k] != kept.element) settleKept(kept, kept.array, elements[k]);
        }
        return taken || settleOther(m, returned, out, result);
    }

    bool unload(std::string_view name) override
    {
        auto it = byName_.find(name);
        if (it == byName_.end()) return false;
        modules_[index(it->second)].reset();
        byName_.erase(it);
        newBindingGeneration();
        return true;
    }

    void unloadAll() override
    {
        byName_.clear();
        modules_.clear();
        newBindingGeneration();
    }

    // The file, and for one served out of process which module host serves it.
    std::string locate(std::string_view name) override
    {
        const Where where = resolve(name);
        if (where.path.empty() || !where.remote) return where.path;
        std::string host = std::string(" (in the ") + modhost::archName(where.arch) + " module host";
        if (unsigned long id = hosts_.processId(where.arch)) host += ", process " + std::to_string(id);
        return where.path + host + ")";
    }

    // From its next call on, the module runs in a module host, each call
    // ended after limitSeconds when that is not 0.
    void isolate(std::string_view name, double limitSeconds) override
    {
        isolated_[std::string(name)] = limitSeconds;
        auto it = byName_.find(name);
        if (it != byName_.end() && !modules_[index(it->second)]->remote) unload(name);
    }

    ~PathModuleLoader() override
    {
        for (const CallBuffers::KeptScalar &kept : spare_.keptScalars)
            if (kept.array) tvDestroyArray(kept.array);
    }

private:
    struct Where {
        std::string path;  // "" when there is no such module
        modhost::Arch arch = modhost::ownArch();
        bool remote = false;
    };

    // The loader lends its spare buffers to each call, so that a loop of
    // calls reuses their storage; a nested call finds them in use and
    // works in a set of its own.
    void callLoaded(Context &ctx, LoadedModule &m, std::span<const Value *const> args, int nargout,
                    std::vector<Value> &results)
    {
        if (spareInUse_) {
            CallBuffers own;
            callWith(own, false, ctx, m, args, nargout, results);
            return;
        }
        Lend lend(spareInUse_);
        callWith(spare_, true, ctx, m, args, nargout, results);
    }

    static size_t index(ModuleId id) { return static_cast<size_t>(id) - 1; }

    // A module's number is its place in modules_, counted from 1; the
    // place of an unloaded one is taken again.
    ModuleId place(std::unique_ptr<LoadedModule> loaded)
    {
        size_t k = 0;
        while (k < modules_.size() && modules_[k]) ++k;
        if (k == modules_.size()) modules_.push_back(std::move(loaded));
        else modules_[k] = std::move(loaded);
        return static_cast<ModuleId>(k + 1);
    }

    // A number from before the last load or unload (a new binding
    // generation) is stale: the interpreter looks its name up again first.
    LoadedModule &loaded(ModuleId id)
    {
        const size_t k = index(id);
        if (k >= modules_.size() || !modules_[k]) raise("The module called is no longer loaded.");
        return *modules_[k];
    }

    // A module in the current folder is loaded by its full path: the
    // library loader would look for a bare file name elsewhere first.
    std::string findFile(std::string_view name, const char *suffix) const
    {
        std::string file = std::string(name) + suffix;
        std::string path = findOnPath(name, suffix, session_.searchPath());
        std::error_code ec;
        if (path == file) return std::filesystem::absolute(file, ec).string();
        return path;
    }

    // This architecture's file first, anywhere on the path; the other's
    // only when there is none.
    Where resolve(std::string_view name) const
    {
        // Only names are looked up: nothing that could reach another folder.
        if (!isValidName(name)) return {};
        const bool isolated = isolated_.find(name) != isolated_.end();
        Where w{findFile(name, modhost::moduleSuffix(modhost::ownArch())), modhost::ownArch(), isolated};
        if (w.path.empty()) w = {findFile(name, modhost::moduleSuffix(modhost::otherArch())), modhost::otherArch(), true};
        return w;
    }

    double limitOf(std::string_view name) const
    {
        auto it = isolated_.find(name);
        return it == isolated_.end() ? 0 : it->second;
    }

    // A call for one result that failed, set none, or gave something other
    // than a real scalar.  Out of line: a speed hint (see callForOne).
    __attribute__((noinline)) bool settleOther(const LoadedModule &m, bool returned, tvArray out, Value &result)
    {
        if (!returned) failed(m, spare_.error);
        if (!out) raise(notSet(m, 0));
        struct Release {
            tvArray a;
            ~Release() { tvDestroyArray(a); }
        } release{out};
        result = fromHostArray(out);
        return false;
    }

    // The same call, with arguments that are not all kept scalars: each
    // is made anew, or written into the array kept at its position, and
    // kept for the next call where it can be.  Out of line: a speed hint
    // (see callForOne).
    __attribute__((noinline)) bool callForOneConverting(Context &ctx, LoadedModule &m,
                                                        std::span<const Value *const> args, double &scalar,
                                                        Value &result)
    {
        OneResultArrays arrays(spare_);
        for (const Value *v : args) {
            arrays.args[arrays.count] = argumentArray(spare_, arrays.count, *v);
            ++arrays.count;
        }
        sink_.ctx = &ctx;
        if (!tek::callForOne(*m.module, m.name, std::span<const tvArray_tag *const>(arrays.args, arrays.count), sink_,
                             spare_.error, arrays.result))
            failed(m, spare_.error);
        if (!arrays.result) raise(notSet(m, 0));
        if (tvTakeRealScalar(arrays.result, &scalar)) {
            arrays.result = nullptr;
            return true;
        }
        result = fromHostArray(arrays.result);
        return false;
    }

    // A nested call, or one with many arguments, goes through the list.
    // Out of line: a speed hint (see callForOne).
    __attribute__((noinline)) bool callForOneInList(Context &ctx, LoadedModule &m, std::span<const Value *const> args,
                                                    double &scalar, Value &result)
    {
        std::vector<Value> results;
        callLoaded(ctx, m, args, 1, results);  // makes sure there is a result
        if (results[0].isRealScalar()) {
            scalar = results[0].realScalar();
            return true;
        }
        result = std::move(results[0]);
        return false;
    }

    struct Lend {
        bool &inUse;
        explicit Lend(bool &flag) : inUse(flag) { inUse = true; }
        ~Lend() { inUse = false; }
    };

    static void convertArguments(CallBuffers &b, std::span<const Value *const> args)
    {
        b.args.reserve(args.size());
        for (const Value *v : args) b.args.push_back(argumentArray(b, b.args.size(), *v));
    }

    [[noreturn]] static void failed(const LoadedModule &m, std::string message)
    {
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
        raise(message.empty() ? "The module '" + m.name + "' failed." : message);
    }

    static std::string notSet(const LoadedModule &m, size_t k)
    {
        return "The module '" + m.name + "' did not set result " + std::to_string(k + 1) + ".";
    }

    void callWith(CallBuffers &b, bool keepScalars, Context &ctx, LoadedModule &m, std::span<const Value *const> args,
                  int nargout, std::vector<Value> &results)
    {
        CallArrays arrays(b, keepScalars);
        convertArguments(b, args);
        ContextSink sink(ctx);
        tek::CallResult &r = b.result;
        if (m.remote)
            m.remote->call(m.name, nargout, b.args, sink, r, limitOf(m.name));
        else
            tek::call(*m.module, m.name, nargout, b.args, sink, r);
        if (r.failed) failed(m, r.error);
        for (size_t k = 0; k < r.results.size(); ++k) {
            if (!r.results[k]) {
                if (static_cast<int>(k) < nargout)
                    raise(notSet(m, k));
                break;
            }
            results.push_back(fromHostArray(r.results[k]));
        }
    }

    Session &session_;
    std::map<std::string, double, std::less<>> isolated_;  // names and their limits in seconds
    modhost::ModuleHosts hosts_;  // outlives the modules it serves
    std::vector<std::unique_ptr<LoadedModule>> modules_;  // by number; null where one was unloaded
    std::map<std::string, ModuleId, std::less<>> byName_;
    CallBuffers spare_;
    bool spareInUse_ = false;
    ContextSink sink_;  // of the calls for one result made with the spare buffers, one at a time
};

}  // namespace

std::unique_ptr<ModuleLoader> makeModuleLoader(Session &session)
{
    return std::make_unique<PathModuleLoader>(session);
}

}  // namespace lang
