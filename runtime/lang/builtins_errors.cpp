// Raising, catching again and silencing: error, warning, rethrow, throw,
// MException and lasterr.  An exception value is a struct with the
// fields message, identifier and stack, as `catch e` gives it.
#include "builtin_families.h"
#include "builtins.h"
#include "format.h"
#include "interpreter.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// "component:mnemonic": letters, digits and underscores around colons.
bool isIdentifier(const std::string &t)
{
    if (t.find(':') == std::string::npos || t.front() == ':' || t.back() == ':') return false;
    for (char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-')) return false;
    return true;
}

struct Message {
    std::string identifier;
    std::string text;
};

// (MESSAGE), (FORMAT, VALUES...), (ID, FORMAT, VALUES...): one argument
// is taken as it stands, more are formatted.
Message messageOf(const Args &args, const char *fname)
{
    if (args.empty()) raise(std::string(fname) + ": not enough arguments.");
    Message m;
    size_t first = 0;
    if (args.size() >= 2 && args[0].isChar() && isIdentifier(args[0].text())) {
        m.identifier = args[0].text();
        first = 1;
    }
    std::string fmt = argText(args, first, fname);
    m.text = args.size() == 1 ? fmt : formatValues(fmt, Args(args.begin() + first + 1, args.end()));
    return m;
}

std::string textField(const Value &v, const char *name)
{
    int f = v.isStruct() && v.numel() == 1 ? v.fieldIndex(name) : -1;
    if (f < 0) return "";
    const Value &t = v.field(0, f);
    return t.isChar() ? t.text() : "";
}

// An exception value raised again, with the places it already passed.
[[noreturn]] void raiseValue(const Value &e, const char *fname)
{
    if (!e.isStruct() || e.numel() != 1 || e.fieldIndex("message") < 0)
        raise(std::string(fname) + ": the argument must be an exception, as 'catch e' or MException gives.");
    Error error(textField(e, "identifier"), textField(e, "message"));
    int s = e.fieldIndex("stack");
    if (s >= 0 && e.field(0, s).isStruct()) {
        const Value &stack = e.field(0, s);
        int file = stack.fieldIndex("file"), name = stack.fieldIndex("name"), line = stack.fieldIndex("line");
        for (uint64_t k = 0; file >= 0 && name >= 0 && line >= 0 && k < stack.numel(); ++k) {
            const Value &n = stack.field(k, line);
            error.stack.push_back({stack.field(k, file).isChar() ? stack.field(k, file).text() : "",
                                   stack.field(k, name).isChar() ? stack.field(k, name).text() : "",
                                   n.isNumeric() && n.numel() == 1 ? static_cast<int>(n.scalarValue()) : 0});
        }
    }
    throw error;
}

// An empty message raises nothing: error('') and a record with an empty
// message are how code says "no error here".
Results errorCall(Context &, Args &args, int)
{
    if (args.size() == 1 && args[0].isEmpty()) return {};
    if (!args.empty() && args[0].isStruct()) {
        int f = args[0].numel() == 1 ? args[0].fieldIndex("message") : -1;
        if (f >= 0 && args[0].field(0, f).isEmpty()) return {};
        raiseValue(args[0], "error");
    }
    Message m = messageOf(args, "error");
    raise(m.identifier, m.text);
}

// warning(MESSAGE...), warning('off'|'on', ID), warning('off'|'on', 'all').
Results warningCall(Context &ctx, Args &args, int)
{
    Interpreter &in = ctx.interpreter();
    if (!args.empty() && args[0].isChar() && (args[0].text() == "off" || args[0].text() == "on")) {
        checkArgCount(args, 1, 2, "warning");
        in.setWarningState(args.size() == 2 ? argText(args, 1, "warning") : "all", args[0].text() == "on");
        return {};
    }
    Message m = messageOf(args, "warning");
    in.warnWithId(m.identifier, m.text);
    return {};
}

Results rethrowCall(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "rethrow");
    raiseValue(args[0], "rethrow");
}

Results throwCall(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "throw");
    raiseValue(args[0], "throw");
}

// MException(ID, FORMAT, VALUES...): the value that throw raises.
Results makeException(Context &, Args &args, int)
{
    if (args.size() < 2) raise("MException: an identifier and a message are needed.");
    std::string id = argText(args, 0, "MException");
    if (!isIdentifier(id)) raise("MException: '" + id + "' is not an identifier such as 'component:problem'.");
    std::string text = formatValues(argText(args, 1, "MException"), Args(args.begin() + 2, args.end()));
    Value e = Value::structArray(Dims(1, 1), {"message", "identifier", "stack"});
    e.field(0, 0) = Value::string(text);
    e.field(0, 1) = Value::string(id);
    e.field(0, 2) = Value::structArray(Dims(0, 1), {"file", "name", "line"});
    return {e};
}

Results lasterr(Context &ctx, Args &args, int)
{
    checkArgCount(args, 0, 1, "lasterr");
    Interpreter &in = ctx.interpreter();
    Value last = Value::string(in.lastError());
    if (args.size() == 1) in.setLastError(argText(args, 0, "lasterr"));
    return {last};
}

}  // namespace

void registerErrorBuiltins()
{
    registerBuiltin("error", errorCall);
    registerBuiltin("warning", warningCall, CommandSyntax::Allowed);
    registerBuiltin("rethrow", rethrowCall);
    registerBuiltin("throw", throwCall);
    registerBuiltin("MException", makeException);
    registerBuiltin("lasterr", lasterr);
}

}  // namespace lang
