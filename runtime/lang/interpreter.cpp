// Running text: a command, a script file, a script called by name.  The
// evaluator's other jobs have their files: workspace, statements,
// assignment, expressions, scalar_shortcut and calls.
#include "interpreter.h"

#include <cstdio>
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
    : out_([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); std::fflush(stdout); }),
      tic_(std::chrono::steady_clock::now())
{
}

Interpreter::~Interpreter() = default;

void Interpreter::print(std::string_view text)
{
    if (out_) out_(text);
}

void Interpreter::warn(std::string_view message) { report("Warning: " + std::string(message) + "\n"); }

bool Interpreter::evalText(std::string_view text)
{
    interrupted_.store(false);
    try {
        execText(text);
        return true;
    } catch (const Error &e) {
        lastError_ = e.what();
    } catch (const std::bad_alloc &) {
        lastError_ = "Out of memory.";
    } catch (const std::length_error &) {
        lastError_ = "Out of memory: the array is too large.";
    }
    ends_.clear();
    scriptDepth_ = 0;
    callDepth_ = 0;
    report("Error: " + lastError_ + "\n");
    return false;
}

void Interpreter::execText(std::string_view text)
{
    Block program = parse(text, allowsCommandSyntax);
    Flow f = execBlock(program);
    (void)f;
}

bool Interpreter::runScriptFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        lastError_ = "Cannot open the script file '" + path + "'.";
        report("Error: " + lastError_ + "\n");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return evalText(ss.str());
}

std::string Interpreter::findScript(std::string_view name) const { return findOnPath(name, ".tks", path_); }

void Interpreter::runScript(const std::string &name, const std::string &file)
{
    if (scriptDepth_ >= kMaxScriptDepth) raise("Script '" + name + "' calls itself too deeply.");
    std::ifstream in(file, std::ios::binary);
    if (!in) raise("Cannot open the script file '" + file + "'.");
    std::stringstream ss;
    ss << in.rdbuf();
    Block program = parse(ss.str(), allowsCommandSyntax);
    ++scriptDepth_;
    try {
        execBlock(program);
    } catch (...) {
        --scriptDepth_;
        throw;
    }
    --scriptDepth_;
}

}  // namespace lang
