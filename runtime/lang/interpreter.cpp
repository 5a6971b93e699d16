// Running text: a command, a script file, a script called by name, and
// how an error that ends it is shown.  The evaluator's other jobs have
// their files: workspace, statements, assignment, expressions,
// scalar_shortcut, calls and user_calls.
#include "interpreter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "builtins.h"
#include "error.h"
#include "parser.h"
#include "search_path.h"

namespace lang {

namespace {

constexpr int kMaxScriptDepth = 64;

}  // namespace

Interpreter::Interpreter()
    : Context(*this),
      out_([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); std::fflush(stdout); }),
      tic_(std::chrono::steady_clock::now())
{
}

Interpreter::~Interpreter() = default;

void Interpreter::print(std::string_view text)
{
    if (out_) out_(text);
}

void Interpreter::warn(std::string_view message) { warnWithId({}, message); }

bool Interpreter::evalText(std::string_view text)
{
    return guarded([&] { execText(text); });
}

// Each command line looks at the function files afresh: one edited since
// the last is parsed again when a call reaches it.
bool Interpreter::guarded(const std::function<void()> &run)
{
    interrupted_.store(false);
    if (callDepth_ == 0) newBindingGeneration();
    std::string shown;
    try {
        run();
        if (callDepth_ == 0) codeFiles_.release();
        return true;
    } catch (const Error &e) {
        lastError_ = e.what();
        shown = errorText(e);
    } catch (const std::bad_alloc &) {
        lastError_ = "Out of memory.";
    } catch (const std::length_error &) {
        lastError_ = "Out of memory: the array is too large.";
    }
    ends_.clear();
    scriptDepth_ = 0;
    callDepth_ = 0;
    if (shown.empty()) shown = "Error: " + lastError_;
    report(shown + "\n");
    return false;
}

std::string Interpreter::errorText(const Error &e)
{
    if (e.stack.empty()) return std::string("Error: ") + e.what();
    const ErrorPlace &p = e.stack.front();
    return "Error in " + p.name + " (line " + std::to_string(p.line) + "): " + e.what();
}

// Text typed or evaluated runs like a script of no file: its code here,
// with the functions after it in reach.
void Interpreter::execText(std::string_view text)
{
    std::shared_ptr<CodeFile> file = parseCodeFile("", text, allowsCommandSyntax);
    runCode(*file);
}

void Interpreter::runCode(const CodeFile &file)
{
    const CodeFile *savedScope = scope_;
    if (!file.program.functions.empty()) scope_ = &file;
    try {
        execBlock(file.program.code);
    } catch (...) {
        scope_ = savedScope;
        throw;
    }
    scope_ = savedScope;
}

bool Interpreter::runScriptFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        lastError_ = "Cannot open the script file '" + path + "'.";
        report("Error: " + lastError_ + "\n");
        return false;
    }
    in.close();
    std::string name = std::filesystem::path(path).stem().string();
    return guarded([&] { runScript(name, path); });
}

std::string Interpreter::findScript(std::string_view name) const { return findCodeFileOnPath(name); }

std::string Interpreter::findCodeFileOnPath(std::string_view name) const { return findCodeFile(name, path_); }

// A script's names take their places in the workspace that runs it, so
// its text is parsed for each run.  An error leaving it says where.
void Interpreter::runScript(const std::string &name, const std::string &file)
{
    if (scriptDepth_ >= kMaxScriptDepth) raise(errid::kRecursionLimit, "Script '" + name + "' calls itself too deeply.");
    std::ifstream in(file, std::ios::binary);
    if (!in) raise("Cannot open the script file '" + file + "'.");
    std::stringstream ss;
    ss << in.rdbuf();
    std::shared_ptr<CodeFile> code = parseCodeFile(file, ss.str(), allowsCommandSyntax);
    ++scriptDepth_;
    int savedLine = line_;
    try {
        runCode(*code);
    } catch (Error &e) {
        e.stack.push_back({file, name, line_});
        --scriptDepth_;
        line_ = savedLine;
        throw;
    } catch (...) {
        --scriptDepth_;
        line_ = savedLine;
        throw;
    }
    --scriptDepth_;
    line_ = savedLine;
}

}  // namespace lang
