// Modules on the search path, loaded once and called through the one
// call path of the extension host.
#include <filesystem>
#include <map>

#include "../tek/tekhost.h"
#include "../tv/tvhost.h"
#include "bridge.h"
#include "error.h"

namespace lang {

namespace {

// Only plain names are looked up: nothing that could reach another folder.
bool isPlainName(std::string_view name)
{
    if (name.empty() || name.size() > 63) return false;
    // A leading digit or underscore is refused; the check above has made sure that there is a
    // first character.
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Passes what a running module prints, warns about or stores on to the context of that call. It
// only borrows the context, so it must not outlive the call.
class ContextSink : public tek::CallSink {
public:
    explicit ContextSink(Context &ctx) : ctx_(ctx) {}
    void print(std::string_view text) override { ctx_.print(text); }
    void warn(std::string_view message) override { ctx_.warn(message); }
    bool putVariable(std::string_view workspace, std::string_view name, const tvArray_tag *value) override
    {
        // Both workspace names lead to the same context. Any other workspace, a name that is not
        // plain or a null array stores nothing and gives false.
        if ((workspace != "base" && workspace != "caller") || !isPlainName(name) || !value) return false;
        ctx_.setVariable(name, fromHostArray(value));
        return true;
    }

private:
    Context &ctx_;
};

// Host arrays of one call, released on every way out.
struct HostArrays {
    std::vector<tvArray> arrays;
    ~HostArrays()
    {
        // Null entries are skipped, since a module may leave a result unset.
        for (tvArray a : arrays)
            if (a) tvDestroyArray(a);
    }
};

class PathModuleLoader : public ModuleLoader {
public:
    explicit PathModuleLoader(Session &session) : session_(session) {}

    // Gives false only when no module file is found; a module that fails to load or run raises
    // instead. Values are converted to host arrays for the call and the results back afterwards.
    bool call(Context &ctx, std::string_view name, std::vector<Value> &args, int nargout,
              std::vector<Value> &results) override
    {
        tek::Module *module = find(name);
        if (!module) return false;
        HostArrays in;
        std::vector<const tvArray_tag *> handles;
        // With the room set aside, adding a handle cannot fail and lose the array just made.
        in.arrays.reserve(args.size());
        for (const Value &v : args) {
            in.arrays.push_back(toHostArray(v));
            handles.push_back(in.arrays.back());
        }
        ContextSink sink(ctx);
        tek::CallResult r = tek::call(*module, std::string(name), nargout, handles, sink);
        // Takes over the results before the failure check, so that they are released when the code
        // below raises.
        HostArrays out;
        out.arrays = std::move(r.results);
        if (r.failed) {
            std::string message = r.error;
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
            raise(message.empty() ? "The module '" + std::string(name) + "' failed." : message);
        }
        for (size_t k = 0; k < out.arrays.size(); ++k) {
            if (!out.arrays[k]) {
                // With nargout 2, a missing second result raises; with nargout 0 a missing first
                // one just ends the list. Results beyond nargout are passed on if they are set.
                if (static_cast<int>(k) < nargout)
                    raise("The module '" + std::string(name) + "' did not set result " + std::to_string(k + 1) + ".");
                break;
            }
            results.push_back(fromHostArray(out.arrays[k]));
        }
        return true;
    }

    // Erasing the entry destroys the module object, so the next call by that name searches for the
    // file again.
    bool unload(std::string_view name) override { return modules_.erase(std::string(name)) > 0; }
    void unloadAll() override { modules_.clear(); }

    // The current folder comes first, then the search path in its order, and the first file found
    // wins. The error code keeps an unreadable folder from throwing; it merely counts as no match.
    std::string locate(std::string_view name) override
    {
        if (!isPlainName(name)) return "";
        namespace fs = std::filesystem;
        std::string file = std::string(name) + TARVEK_MODULE_SUFFIX;
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) return fs::absolute(file, ec).string();
        for (const std::string &dir : session_.searchPath()) {
            fs::path p = fs::path(dir) / file;
            if (fs::is_regular_file(p, ec)) return p.string();
        }
        return "";
    }

private:
    Session &session_;
    // std::less<> lets a string_view be looked up without building a string.
    std::map<std::string, std::unique_ptr<tek::Module>, std::less<>> modules_;

    // A loaded module is returned without looking at the disk again. It enters the map only after
    // loading has succeeded, so a failed load is tried afresh next time.
    tek::Module *find(std::string_view name)
    {
        auto it = modules_.find(name);
        if (it != modules_.end()) return it->second.get();
        std::string path = locate(name);
        if (path.empty()) return nullptr;
        auto module = std::make_unique<tek::Module>(path);
        if (!module->loaded()) raise("Cannot load the module '" + path + "': " + module->error());
        // Taken before the move empties the pointer; it stays valid until the module is unloaded.
        tek::Module *m = module.get();
        modules_.emplace(std::string(name), std::move(module));
        return m;
    }
};

}  // namespace

std::unique_ptr<ModuleLoader> makeModuleLoader(Session &session)
{
    return std::make_unique<PathModuleLoader>(session);
}

}  // namespace lang
