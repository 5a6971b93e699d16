// What a built-in function sees of the running interpreter.
#ifndef TARVEK_LANG_CONTEXT_H
#define TARVEK_LANG_CONTEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "value.h"

namespace lang {

class Interpreter;

class Context {
public:
    explicit Context(Interpreter &interpreter) : interpreter_(interpreter) {}
    virtual ~Context() = default;
    // Text for the command window (or whatever captures the output).
    virtual void print(std::string_view text) = 0;
    // Shown as "Warning: message".
    virtual void warn(std::string_view message) = 0;
    // Variables of the workspace the call runs in; null when undefined.
    virtual const Value *findVariable(std::string_view name) const = 0;
    virtual void setVariable(std::string_view name, Value value) = 0;
    // Into the base workspace, wherever the call runs, as a module's
    // tekPutVariable asks.
    virtual void setBaseVariable(std::string_view name, Value value) = 0;
    // Calls a function (built-in, module or script) by name.
    virtual std::vector<Value> callFunction(std::string_view name, std::vector<Value> args,
                                            int nargout) = 0;

    // The session itself, for the built-ins that reach past the calls
    // above: the workspace stack, the search path, the files, the display
    // format, the loader (interpreter.h).
    Interpreter &interpreter() const { return interpreter_; }

private:
    Interpreter &interpreter_;
};

}  // namespace lang

#endif
