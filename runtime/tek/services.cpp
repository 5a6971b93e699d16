// The operations a module calls during its call: printing, warnings, the
// error that ends the call, its name and the caller's workspace.  Outside
// a call they still behave: text goes to the standard streams.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "context.h"
#include "runtime/lang/names.h"
#include "runtime/tv/tvhost.h"

namespace {

// A creation that fails inside a module's call ends the call as
// tekErrMsgTxt does, so the module never writes through a null it did
// not expect; outside one (host code, an engine client's own arrays) it
// gives null as it always has.
void endCallOnFailedCreation(const char *message)
{
    tek::CallContext *call = tek::currentCall();
    if (call && call->inEntry)
        tekErrMsgTxt(message);
}

const bool creationFailureHandled = (tvSetCreationFailureHandler(endCallOnFailedCreation), true);

std::string format(const char *fmt, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

extern "C" {

void tekErrMsgTxt(const char *message)
{
    const char *text = message ? message : "";
    tek::CallContext *call = tek::currentCall();
    if (!call || !call->inEntry) {
        // No call to end: the only safe way out that never returns.
        std::fprintf(stderr, "Error: %s\n", text);
        std::fflush(stderr);
        ExitProcess(1);
    }
    try {
        *call->error = text;
    } catch (...) {
        call->error->clear();
    }
#if TEK_CALL_ENDS_BY_EXCEPTION
    throw tek::CallEnded{};
#else
    std::longjmp(*call->jump, 1);
#endif
}

void tekWarnMsgTxt(const char *message)
{
    const char *text = message ? message : "";
    tek::CallContext *call = tek::currentCall();
    if (!call) {
        std::fprintf(stderr, "Warning: %s\n", text);
        return;
    }
    try {
        call->sink->warn(text);
    } catch (...) {
        // A sink that fails must not unwind through the module's frames.
    }
}

int tekPrintf(const char *fmt, ...)
{
    if (!fmt)
        return 0;
    va_list args;
    va_start(args, fmt);
    int written = 0;
    try {
        std::string text = format(fmt, args);
        written = static_cast<int>(text.size());
        if (tek::CallContext *call = tek::currentCall())
            call->sink->print(text);
        else
            std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (...) {
        written = 0;
    }
    va_end(args);
    return written;
}

const char *tekFunctionName(void)
{
    tek::CallContext *call = tek::currentCall();
    return call ? call->name->c_str() : "";
}

int tekPutVariable(const char *workspace, const char *name, const tvArray_tag *value)
{
    tek::CallContext *call = tek::currentCall();
    if (!call || !workspace || std::strcmp(workspace, "base") != 0 || !name || !lang::isValidName(name) || !value)
        return 1;
    bool outOfMemory = false;
    try {
        return call->sink->putVariable(workspace, name, value) ? 0 : 1;
    } catch (const std::bad_alloc &) {
        outOfMemory = true;
    } catch (...) {
        return 1;
    }
    // Out of memory is not the module's to handle, as with a creation
    // that fails; the call ends only once the handler has left, which on
    // i386 a jump must not cross.
    if (outOfMemory && call->inEntry)
        tekErrMsgTxt("Out of memory.");
    return 1;
}

} // extern "C"
