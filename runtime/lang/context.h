// What a built-in function sees of the running interpreter.
#ifndef TARVEK_LANG_CONTEXT_H
#define TARVEK_LANG_CONTEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "value.h"

namespace lang {

class Context {
public:
    virtual ~Context() = default;
    // Text for the command window (or whatever captures the output).
    virtual void print(std::string_view text) = 0;
    // Shown as "Warning: message".
    virtual void warn(std::string_view message) = 0;
    // Variables of the workspace the call runs in; null when undefined.
    virtual const Value *findVariable(std::string_view name) const = 0;
    virtual void setVariable(std::string_view name, Value value) = 0;
    // Into "base" or "caller" (the workspace the call runs in), as a
    // module's tekPutVariable asks.
    virtual void setVariableIn(std::string_view workspace, std::string_view name, Value value)
    {
        (void)workspace;
        setVariable(name, std::move(value));
    }
    // Calls a function (built-in, module or script) by name.
    virtual std::vector<Value> callFunction(std::string_view name, std::vector<Value> args,
                                            int nargout) = 0;
};

}  // namespace lang

#endif
