/*
** tekhost.h - the host side of the extension host library: loading a
** module by file and calling its tekFunction with the context that
** libtek's operations report into.
*/
#ifndef TARVEK_RUNTIME_TEKHOST_H
#define TARVEK_RUNTIME_TEKHOST_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../../host/tek.h"

namespace tek {

/* What a module call reports into: printed text, warnings, the workspace. */
class CallSink {
public:
    virtual ~CallSink() = default;
    virtual void print(std::string_view text) = 0;
    virtual void warn(std::string_view message) = 0;
    /* Stores a copy under the name; false when it can't (an invalid
    ** name, say).  A copy kept as a tv array is made inside the call's
    ** scope: take it out with tvScopeForget, or the call's end releases it. */
    virtual bool putVariable(std::string_view workspace, std::string_view name,
                             const tvArray_tag *value) = 0;
};

/*
** The outcome of one call: results (owned by the caller) or the error.
** A failed call has no results: whatever the module created in it is
** released already.
*/
struct CallResult {
    bool failed = false;
    std::string error;            /* the tekErrMsgTxt message, or why the call could not run */
    std::vector<tvArray> results; /* max(nlhs,1) slots; empty slots are null */
};

/* The entry point of a module, as the host calls it. */
typedef void (*EntryPoint)(int nlhs, tvArray plhs[], int nrhs, const tvArray prhs[]);

/* A loaded module; unloaded when the object goes. */
class TEK_API Module {
public:
    /* Loads the file; check loaded() and error(). */
    explicit Module(const std::string &path);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    bool loaded() const { return entry_ != nullptr; }
    EntryPoint entry() const { return entry_; }
    const std::string &error() const { return error_; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::string error_;
    void *handle_ = nullptr;
    EntryPoint entry_ = nullptr;
};

/*
** Calls the module's tekFunction as `name` with nlhs results asked for.
** Arguments stay the caller's.  Arrays the module made and did not hand
** back are released, on success and on error alike.  Calls may nest (a
** sink may call another module); each restores the context it found.
** The sink must not call tekErrMsgTxt itself, and libtek's operations
** used outside any call write to stdout/stderr (tekErrMsgTxt then ends
** the process with exit code 1, as there is no call to end).
*/
TEK_API CallResult call(Module &module, const std::string &name, int nlhs,
                        const std::vector<const tvArray_tag *> &args, CallSink &sink);

/* The same call into a result the caller keeps from call to call: it is
** overwritten, and the storage of its results is reused, so that a loop
** of calls allocates nothing for them.  Its old results must have been
** taken or released already. */
TEK_API void call(Module &module, const std::string &name, int nlhs,
                  const std::vector<const tvArray_tag *> &args, CallSink &sink, CallResult &result);

/* The same call into slots the caller provides, at least max(nlhs,1) of
** them: they receive the results (null where none), and are all null when
** the call fails, which returns false with the error.  A loop of calls
** that keeps its slots and arguments in fixed storage allocates nothing. */
TEK_API bool call(Module &module, const std::string &name, int nlhs, std::span<tvArray> slots,
                  std::span<const tvArray_tag *const> args, CallSink &sink, std::string &error);

/* A call for one result with its arguments in place: the common call of
** a loop.  As the call above with one slot, which it leaves null when the
** module set no result and when the call fails. */
TEK_API bool callForOne(Module &module, const std::string &name, std::span<const tvArray_tag *const> args,
                        CallSink &sink, std::string &error, tvArray &result);

} // namespace tek

#endif
