// One interpreter session: a base workspace, a current folder, a search
// path and the loaded modules.  The command window, batch runs and the
// engine mode all drive it through eval().
#ifndef TARVEK_LANG_SESSION_H
#define TARVEK_LANG_SESSION_H

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "module_id.h"
#include "value.h"

namespace lang {

class Interpreter;

// Receives the text the session prints: everything, errors and warnings
// included, unless an error sink takes those (setErrorOutput).
using OutputSink = std::function<void(std::string_view)>;

// Finds and calls the modules on the path; installed by the host program,
// which owns module loading (see runtime/bridge/bridge.h).
class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    // Calls with up to this many arguments keep them in fixed storage, on
    // both sides of the loader.
    static constexpr size_t kInlineArgs = 8;

    // The module of that name, loaded on first use; None when there is
    // none.  Loading and unloading take a new binding generation
    // (builtins.h): a module found under an older one may be gone.
    virtual ModuleId find(std::string_view name) = 0;
    // Appends the results to `results`; the arguments stay the caller's.
    virtual void call(Context &ctx, ModuleId module, std::span<const Value *const> args, int nargout,
                      std::vector<Value> &results) = 0;
    // A call for one result; a module that returns nothing is an error.
    // A real double scalar result is returned in `scalar` (and the call
    // returns true); any other replaces `result`, which must be none of
    // the arguments.  Nothing changes when the call fails.
    virtual bool callForOne(Context &ctx, ModuleId module, std::span<const Value *const> args, double &scalar,
                            Value &result) = 0;
    // Unloads a loaded module; false when it was not loaded.
    virtual bool unload(std::string_view name) = 0;
    virtual void unloadAll() = 0;
    // The file a name would load, or "" when none; for a module served
    // out of process, followed by which module host serves it.
    virtual std::string locate(std::string_view name) = 0;
    // Runs the module out of process from its next call on, each call
    // ended after limitSeconds when that is not 0.
    virtual void isolate(std::string_view name, double limitSeconds) = 0;
};

class Session {
public:
    // Output goes to stdout until setOutput says otherwise.
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void setOutput(OutputSink sink);
    // "Error: ..." and "Warning: ..." text, and what `fprintf(2, ...)`
    // writes, goes here instead of to the output sink; an empty sink puts
    // it back among the output.
    void setErrorOutput(OutputSink sink);
    // Runs one or more statements, displaying results.  An error ends the
    // text, is printed as "Error: message" and kept in lastError().
    // Returns false when an error ended it.
    bool eval(std::string_view text);
    // Runs a script file in the base workspace, like eval.
    bool runFile(const std::string &path);
    const std::string &lastError() const;

    std::optional<Value> getVariable(std::string_view name) const;
    void putVariable(std::string_view name, Value value);
    // Removes the variable and gives its value as the workspace held it,
    // so that nothing but the caller shares its storage unless the value
    // shared it in the workspace already; nullopt when it is undefined.
    std::optional<Value> takeVariable(std::string_view name);

    // Folders searched after the current one for scripts and modules.
    void setSearchPath(std::vector<std::string> folders);
    const std::vector<std::string> &searchPath() const;
    void setModuleLoader(std::unique_ptr<ModuleLoader> loader);

    // Ends the running command at its next loop step with "Interrupted.".
    // Safe to call from a signal handler or another thread.
    void interrupt();

    // `exit` / `quit` was run; the program should end with exitCode().
    bool quitRequested() const;
    int exitCode() const;

    Context &context();

private:
    std::unique_ptr<Interpreter> impl_;
};

}  // namespace lang

#endif
