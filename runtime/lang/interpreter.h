// The evaluator: walks the statement tree over the workspace in use.  Session
// (session.h) is its public face; the session built-ins reach the rest.
// Its members are defined by job: interpreter.cpp (running text and
// scripts), workspace.cpp, statements.cpp, assignment.cpp,
// expressions.cpp, scalar_shortcut.cpp, calls.cpp and user_calls.cpp
// (user functions, anonymous functions and handles, each call in a
// workspace of its own).
#ifndef TARVEK_LANG_INTERPRETER_H
#define TARVEK_LANG_INTERPRETER_H

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast.h"
#include "code_files.h"
#include "context.h"
#include "display.h"
#include "error.h"
#include "function_handle.h"
#include "file_table.h"
#include "session.h"

namespace lang {

enum class Flow { Normal, Break, Continue, Return };

class Interpreter : public Context {
public:
    Interpreter();
    ~Interpreter() override;

    // Context
    void print(std::string_view text) override;
    void warn(std::string_view message) override;
    const Value *findVariable(std::string_view name) const override;
    void setVariable(std::string_view name, Value value) override;
    void setBaseVariable(std::string_view name, Value value) override;
    std::vector<Value> callFunction(std::string_view name, std::vector<Value> args, int nargout) override;

    // Function handles (user_calls.cpp).
    void callHandle(const Value &handle, std::vector<Value> &args, int nargout, std::vector<Value> &out);
    // What `@name` makes where the interpreter stands now.
    Value handleTo(const std::string &name);
    // Runs `fn` in the 'base' or 'caller' workspace.
    void inWorkspace(std::string_view which, const std::function<void()> &fn);
    // Evaluates text that must be one expression, for its value.
    Value evalExpressionText(std::string_view text);

    // What a name resolves to, for `which` and `exist`: "" when nothing.
    struct Resolution {
        enum Kind { None, Variable, Builtin, LocalFunction, FunctionFile, Script, Module } kind = None;
        std::string file;
    };
    Resolution resolve(const std::string &name);
    // The file a user function or script of that name is in; "" when none.
    std::string findCodeFileOnPath(std::string_view name) const;
    CodeFileCache &codeFiles() { return codeFiles_; }

    // Warnings that are off: by identifier, or all of them.
    bool warningShown(std::string_view identifier) const;
    void setWarningState(const std::string &identifier, bool on);
    void warnWithId(std::string_view identifier, std::string_view message);
    void setLastError(std::string message) { lastError_ = std::move(message); }

    // Runs text; errors are printed and kept.  False when one ended it.
    bool evalText(std::string_view text);
    bool runScriptFile(const std::string &path);
    // Runs `run`; an error is printed and kept, and ends it.
    bool guarded(const std::function<void()> &run);
    // Runs text and lets errors through (for eval-like built-ins).
    void execText(std::string_view text);

    void setOutput(OutputSink sink) { out_ = std::move(sink); }
    void setErrorOutput(OutputSink sink) { err_ = std::move(sink); }
    // Error and warning text, and what a program writes to fid 2: to its
    // own sink when there is one, else among the rest of the output.
    void report(std::string_view text)
    {
        if (err_) err_(text);
        else print(text);
    }
    const std::string &lastError() const { return lastError_; }
    // The error as the command window shows it: "Error in sqr (line 4): ...".
    static std::string errorText(const Error &e);
    // The value `catch e` gives: message, identifier and stack.
    Value errorValue(const Error &e) const;

    // The workspace.
    std::vector<std::string> variableNames() const;
    bool clearVariable(std::string_view name);
    std::optional<Value> takeVariable(std::string_view name);
    void clearAllVariables();

    DisplayFormat &format() { return format_; }
    std::vector<std::string> &searchPath() { return path_; }
    ModuleLoader *loader() { return loader_.get(); }
    void setLoader(std::unique_ptr<ModuleLoader> l);
    // The script file a name runs, or "" when there is none.
    std::string findScript(std::string_view name) const;

    void interrupt() { interrupted_.store(true); }
    // Raises "Interrupted." once after interrupt(): loops check it, and so
    // do built-ins that call the user's function over and over (a call of
    // an anonymous function runs no loop of its own).
    void checkInterrupt();
    void requestQuit(int code)
    {
        quit_ = true;
        exitCode_ = code;
    }
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }
    std::chrono::steady_clock::time_point &ticTime() { return tic_; }
    FileTable &files() { return files_; }

private:
    struct EndContext {
        Value value;
        size_t position;
        size_t count;
    };
    struct Accessor;

    // A call of a user or anonymous function: what it runs, and the
    // caller's workspace, kept here while the call has its own.
    struct CallFrame {
        const FunctionDef *function = nullptr;
        const AnonymousFunction *anon = nullptr;
        const CodeFile *file = nullptr;
        SlotMap *callerSlots = nullptr;
        std::vector<Value> callerValues;
        std::vector<uint8_t> callerDefined;
        const CodeFile *callerScope = nullptr;
        int callerLine = 0;
    };
    class Activation;
    CallFrame &nextFrame();

    OutputSink out_;
    OutputSink err_;
    // The workspace in use: the base one, or a call's.
    SlotMap baseSlots_;
    SlotMap *slotOf_ = &baseSlots_;
    std::vector<Value> slots_;
    std::vector<uint8_t> defined_;
    std::vector<EndContext> ends_;
    // Storage lent to each call by name and each one-value evaluation of a
    // call or index, so that a loop of them reuses it; nested ones make their own.
    std::vector<Value> spareArgs_;
    std::vector<Value> spareResults_;
    // The argument list a module call hands its loader, lent the same way.
    std::vector<const Value *> spareModuleArgs_;
    // What `name = module(args)` works in; one such call runs at a time,
    // since a module cannot call back into the interpreter.  Calls with
    // more arguments take the general path.
    struct ModuleCallBuffers {
        const Value *args[ModuleLoader::kInlineArgs] = {};
        Value literals[ModuleLoader::kInlineArgs];
        Value result;
        bool inUse = false;
    } moduleCall_;
    DisplayFormat format_;
    std::vector<std::string> path_;
    std::unique_ptr<ModuleLoader> loader_;
    std::string lastError_;
    bool quit_ = false;
    int exitCode_ = 0;
    std::atomic<bool> interrupted_{false};
    int scriptDepth_ = 0;
    int callDepth_ = 0;
    // Calls of user and anonymous functions: frames_[k] for depth k + 1.
    // They stay allocated, so that a loop of calls reuses their storage.
    std::vector<std::unique_ptr<CallFrame>> frames_;
    size_t callFrames_ = 0;
    // The file whose local functions are in reach, and the line running.
    const CodeFile *scope_ = nullptr;
    int line_ = 0;
    CodeFileCache codeFiles_;
    std::vector<std::string> warningsOff_;
    bool allWarningsOff_ = false;
    std::chrono::steady_clock::time_point tic_;
    FileTable files_;

    int slotFor(const std::string &name);
    // Overwrites a variable with a real scalar, in place when it is one.
    // An undefined slot holds no payload but may hold a stale scalar, which
    // is overwritten in place all the same.  Every scalar loop step and call
    // result comes here, so it is defined where the callers see it.
    void setScalar(int slot, double v)
    {
        Value &dst = slots_[slot];
        if (dst.isRealScalar()) dst.setRealScalar(v);
        else dst = Value::scalar(v);
        defined_[slot] = 1;
    }
    Value *variable(const Expr &ident)
    {
        int slot = ident.slot >= 0 ? ident.slot : bindSlot(ident);
        return defined_[slot] ? &slots_[slot] : nullptr;
    }
    int bindSlot(const Expr &ident);

    Flow execBlock(const Block &block);
    Flow exec(const Stmt &s);
    void execExpression(const Stmt &s);
    void execAssign(const Stmt &s);
    // The general paths of an assignment: a value to a whole variable, or
    // to part of one.
    void assignValue(int slot, const Expr &rhs);
    void assignToPart(const Stmt &s);
    void execMultiAssign(const Stmt &s);
    Flow execFor(const Stmt &s);
    Flow execWhile(const Stmt &s);
    Flow execIf(const Stmt &s);
    Flow execSwitch(const Stmt &s);
    Flow execTry(const Stmt &s);
    void execCommand(const Stmt &s);

    Value eval(const Expr &e);
    void evalMulti(const Expr &e, int nargout, std::vector<Value> &out);
    void evalArgs(const Expr &call, const Value *endTarget, std::vector<Value> &out);
    Value evalMatrix(const Expr &e, bool cellLiteral);
    Value evalRange(const Expr &e);
    Value evalEnd() const;
    bool scalarOperand(const Expr &e, double &out);
    bool scalarLeaf(const Expr &e, double &out);
    // scalarOperand for a binary arithmetic operator (isArithmetic(e.op)).
    bool scalarArithmetic(const Expr &e, double &out);
    bool evalCondition(const Expr &e);
    void evalParen(const Expr &e, int nargout, std::vector<Value> &out);
    void evalFields(const Expr &e, std::vector<Value> &out);
    void callNamed(const std::string &name, std::vector<Value> &args, int nargout, std::vector<Value> &out);
    // A call through an identifier of the tree, which caches what it resolved to.
    void callNamed(const Expr &ident, std::vector<Value> &args, int nargout, std::vector<Value> &out);
    // What the identifier's call resolves to, looked up again only when a
    // built-in or module has come or gone since the last time.
    const CalleeCache &cachedCallee(const Expr &ident);
    void resolveCallee(const std::string &name, CalleeCache &callee);
    void callResolved(const std::string &name, const CalleeCache &callee, std::vector<Value> &args, int nargout,
                      std::vector<Value> &out);
    bool assignCall(int slot, const Expr &paren);
    bool assignModuleCall(int slot, const Expr &paren, ModuleId module);
    bool assignUserCall(int slot, const Expr &paren, const FunctionDef &f, const CodeFile *file);
    bool assignUserCallThroughLists(int slot, const Expr &paren, const FunctionDef &f, const CodeFile *file);
    void runBody(const FunctionDef &f, const CodeFile *file, size_t nargs, int nargout);
    const Value *literalArgument(const Expr &arg, size_t k);
    void runScript(const std::string &name, const std::string &file);
    void runCode(const CodeFile &file);

    // user_calls.cpp
    void callUser(const FunctionDef &f, const CodeFile *file, std::vector<Value> &args, int nargout,
                  std::vector<Value> &out);
    void callAnonymous(const FunctionHandle &h, std::vector<Value> &args, int nargout, std::vector<Value> &out);
    Value makeHandle(const Expr &e);
    // A .tks file on the path: a function file's main function, or a script.
    bool callCodeFile(const std::string &name, std::vector<Value> &args, int nargout, std::vector<Value> &out);
    void resolveUserFunction(const std::string &name, CalleeCache &callee);
    std::vector<ErrorPlace> placesHere() const;
    // An undefined name; a parameter the call was not given says so.
    [[noreturn]] void raiseUndefined(const std::string &name) const;

    void assignTo(const Expr &target, Value rhs, bool deleting);
    void collectAccessors(const Expr &target, std::vector<const Expr *> &chain);
    void assignChain(Value &target, std::vector<Accessor> &chain, size_t at, Value &rhs, bool deleting);
    void display(const std::string &name, const Value &v);
    std::string rootName(const Expr &target) const;
};

}  // namespace lang

#endif
