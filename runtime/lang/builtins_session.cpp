// Built-ins about the session itself: the workspace, the current folder,
// the display format, timing and help.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "builtin_families.h"
#include "builtin_reference.h"
#include "builtins.h"
#include "interpreter.h"
#include "names.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Lets commands inspect and change the running session: its variables, loaded modules, current
// folder, display format and timer. Apart from the folder, which belongs to the whole process,
// this state lives in the Interpreter that a handler reaches through its Context, so one command
// sees what an earlier one left there. A session may have no module loader, so handlers test for
// it before use. Several handlers return a value when the caller asks for one and print text
// otherwise. The registration function at the end ties the handlers to the names that users type.
uint64_t elementBytes(const Value &v)
{
    // Sparse storage is counted by its capacity: 16 bytes an entry, 24 if complex, and 8 for each
    // column plus one more. A real matrix with nzmax 10 and 4 columns gives 160 + 40 = 200.
    if (v.isSparse()) return v.nzmax() * (v.isComplex() ? 24 : 16) + (v.cols() + 1) * 8;
    // For full values the count follows the elements: a complex 3x4 double takes 12 * 8 * 2 = 192
    // bytes.
    return v.numel() * elementSize(v.classId()) * (v.isComplex() ? 2 : 1);
}

bool isContainer(const Value &v) { return v.isCell() || v.isStruct(); }

// With a list of the containers still to visit rather than by recursion:
// any value that could be built can be listed, however deep it nests.
uint64_t bytesOf(const Value &v)
{
    if (!isContainer(v)) return elementBytes(v);
    uint64_t total = 0;
    // The list holds pointers into v, not copies, so v must stay unchanged during the walk.
    std::vector<const Value *> pending{&v};
    while (!pending.empty()) {
        const Value &container = *pending.back();
        pending.pop_back();
        // A struct array has one item per element and field: 2 elements with 3 fields make 6
        // items.
        uint64_t n = container.isCell() ? container.numel() : container.numel() * container.fieldNames().size();
        for (uint64_t k = 0; k < n; ++k) {
            const Value &item = container.item(k);
            // Only the contents are added up, nothing for the containers themselves: {1, {2, 3}}
            // gives 8 + 16 = 24, and an empty cell gives 0.
            if (isContainer(item)) pending.push_back(&item);
            else total += elementBytes(item);
        }
    }
    return total;
}

// The words are added in a fixed order, so a complex sparse matrix reads "double sparse complex".
std::string classText(const Value &v)
{
    std::string c = v.className();
    if (v.isSparse()) c += " sparse";
    if (v.isComplex()) c += " complex";
    return c;
}

// The comparison comes before the subtraction because sizes are unsigned: a text longer than w
// would wrap to a huge count. Such a text is returned whole, not cut.
std::string pad(const std::string &s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); }
std::string padLeft(const std::string &s, size_t w) { return std::string(w > s.size() ? w - s.size() : 0, ' ') + s; }

// Compact on purpose: engine clients show it in a 256-byte buffer.
Results whos(Context &ctx, Args &args, int)
{
    Interpreter &in = ctx.interpreter();
    std::vector<std::string> names = in.variableNames();
    if (!args.empty()) {
        std::vector<std::string> wanted;
        for (size_t k = 0; k < args.size(); ++k) wanted.push_back(argText(args, k, "whos"));
        // The list keeps the workspace's order, not the order of the arguments. Names must match
        // exactly, and an argument that names no variable is dropped without an error.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const std::string &n) {
                                       return std::find(wanted.begin(), wanted.end(), n) == wanted.end();
                                   }),
                    names.end());
    }
    // With nothing to list, not even the heading is printed.
    if (names.empty()) return {};
    struct Row {
        std::string name, size, bytes, cls;
    };
    std::vector<Row> rows;
    // The widths start at the lengths of the headings Name, Size and Bytes, so a column is never
    // narrower than its title.
    size_t wn = 4, ws = 4, wb = 5;
    // The rows are collected first because the column widths are known only after the last
    // variable has been measured.
    for (const std::string &n : names) {
        const Value &v = *in.findVariable(n);
        rows.push_back({n, v.dims().text(), std::to_string(bytesOf(v)), classText(v)});
        wn = std::max(wn, n.size());
        ws = std::max(ws, rows.back().size.size());
        wb = std::max(wb, rows.back().bytes.size());
    }
    // Byte counts are padded on the left so that their digits line up; the class comes last and
    // needs no padding.
    std::string out = "  " + pad("Name", wn) + "  " + pad("Size", ws) + "  " + padLeft("Bytes", wb) + "  Class\n";
    for (const Row &r : rows)
        out += "  " + pad(r.name, wn) + "  " + pad(r.size, ws) + "  " + padLeft(r.bytes, wb) + "  " + r.cls + "\n";
    ctx.print(out);
    return {};
}

Results who(Context &ctx, Args &, int nargout)
{
    Interpreter &in = ctx.interpreter();
    std::vector<std::string> names = in.variableNames();
    // This comes before the test for an empty workspace, so a caller who asks for a value gets a
    // cell with no rows rather than no result.
    if (nargout > 0) {
        Value c = Value::cell(Dims(names.size(), 1));
        for (size_t k = 0; k < names.size(); ++k) c.item(k) = Value::string(names[k]);
        return {c};
    }
    if (names.empty()) return {};
    std::string out = "Your variables are:\n\n";
    for (const std::string &n : names) out += n + "  ";
    ctx.print(out + "\n\n");
    return {};
}

// clear, clear all, clear NAME..., clear functions; a module name unloads it.
Results clear(Context &ctx, Args &args, int)
{
    Interpreter &in = ctx.interpreter();
    // A bare clear removes variables only; modules stay loaded and the code files are kept.
    if (args.empty()) {
        in.clearAllVariables();
        return {};
    }
    for (size_t k = 0; k < args.size(); ++k) {
        std::string name = argText(args, k, "clear");
        // The special words are tested before variable names, so "clear all" never means a
        // variable called all.
        if (name == "all" || name == "-all") {
            in.clearAllVariables();
            if (in.loader()) in.loader()->unloadAll();
            in.codeFiles().clear();
        } else if (name == "functions" || name == "-functions") {
            if (in.loader()) in.loader()->unloadAll();
            in.codeFiles().clear();
        } else if (name == "variables" || name == "-variables") {
            in.clearAllVariables();
        } else {
            // A variable hides a module of the same name: the first clear removes the variable,
            // and a second one reaches the module.
            bool found = in.clearVariable(name);
            if (!found && in.loader()) in.loader()->unload(name);
        }
    }
    return {};
}

std::string currentFolder()
{
    // The error_code form does not throw when the folder cannot be read, for instance because it
    // was deleted; the answer is then ".".
    std::error_code ec;
    std::string p = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : p;
}

Results cd(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 0, 1, "cd");
    // Only the form without a folder has a result; a change of folder returns nothing even when a
    // value is asked for.
    if (args.empty()) {
        if (nargout > 0) return {Value::string(currentFolder())};
        ctx.print(currentFolder() + "\n");
        return {};
    }
    std::string to = argText(args, 0, "cd");
    std::error_code ec;
    // This moves the whole process, so relative file names used afterwards by other built-ins
    // start from the new folder.
    std::filesystem::current_path(to, ec);
    if (ec) raise("cd: cannot change to the folder '" + to + "': " + ec.message());
    return {};
}

// 1 variable, 2 file (scripts and function files), 3 module, 5 built-in,
// 7 folder, 0 none; exist(NAME, 'file') answers for folders as well.
Results exist(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 2, "exist");
    Interpreter &in = ctx.interpreter();
    std::string name = argText(args, 0, "exist");
    std::string kind = args.size() == 2 ? argText(args, 1, "exist") : "";
    auto answer = [](double v) -> Results { return {Value::scalar(v)}; };
    // An empty kind lets the tests run in turn and the first hit decides, so a variable that
    // shares its name with a built-in answers 1.
    if ((kind.empty() || kind == "var") && in.findVariable(name)) return answer(1);
    if (kind == "var") return answer(0);
    // With kind "builtin" a miss here ends in 0, since the later tests all leave that kind out.
    if ((kind.empty() || kind == "builtin") && findBuiltin(name)) return answer(5);
    // A zero byte would cut the name short and answer for another file.
    if (name.empty() || name.find('\0') != std::string::npos) return answer(0);
    // Modules are looked up before scripts, so a name that has both answers 3.
    if ((kind.empty() || kind == "file") && in.loader() && !in.loader()->locate(name).empty()) return answer(3);
    if ((kind.empty() || kind == "file") && !in.findScript(name).empty()) return answer(2);
    std::error_code ec;
    // This test excludes only "builtin", so a kind such as "dir" skips the other lookups and gets
    // 7 for a folder, or 0.
    if (kind != "builtin" && std::filesystem::is_directory(name, ec)) return answer(7);
    if ((kind.empty() || kind == "file") && std::filesystem::is_regular_file(name, ec)) return answer(2);
    return answer(0);
}

// What the name resolves to where the call stands, in the order a call
// looks: a variable, a local function, a built-in, a module, a file.
Results which(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 1, 1, "which");
    Interpreter &in = ctx.interpreter();
    std::string name = argText(args, 0, "which");
    // The lookup order is the interpreter's own; the code below only puts its answer into words.
    Interpreter::Resolution r = in.resolve(name);
    std::string where;
    switch (r.kind) {
    case Interpreter::Resolution::Variable: where = name + " is a variable."; break;
    case Interpreter::Resolution::Builtin: where = "built-in (" + name + ")"; break;
    case Interpreter::Resolution::LocalFunction:
        where = name + " is a local function" + (r.file.empty() ? "." : " in " + r.file);
        break;
    case Interpreter::Resolution::Module: where = r.file; break;
    case Interpreter::Resolution::FunctionFile: where = r.file + "  (function file)"; break;
    case Interpreter::Resolution::Script: where = r.file + "  (script)"; break;
    case Interpreter::Resolution::None: where = "'" + name + "' not found."; break;
    }
    if (nargout > 0) return {Value::string(where)};
    ctx.print(where + "\n");
    return {};
}

// isolate NAME, isolate('NAME', SECONDS): the module runs out of process
// from its next call on, where a fault ends the call and not the session;
// SECONDS (0: none) ends each call that runs longer.
Results isolate(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 2, "isolate");
    Interpreter &in = ctx.interpreter();
    std::string name = argText(args, 0, "isolate");
    double limit = args.size() == 2 ? argScalar(args, 1, "isolate") : 0;
    // Written as a negated comparison so that NaN is refused along with negative numbers.
    if (!(limit >= 0)) raise("isolate: the time limit must be a number of seconds, 0 for none.");
    if (!in.loader()) raise("isolate: this session loads no modules.");
    in.loader()->isolate(name, limit);
    return {};
}

Results format(Context &ctx, Args &args, int)
{
    Interpreter &in = ctx.interpreter();
    // A bare format goes back to short. The setting stays in the interpreter until the next format
    // call.
    std::string style = args.empty() ? "short" : argText(args, 0, "format");
    if (style == "long") in.format().longFormat = true;
    else if (style == "short") in.format().longFormat = false;
    else if (style != "compact" && style != "loose")
        raise("format: '" + style + "' is not a format; use short or long.");
    return {};
}

// A steady clock does not jump when the system time is set, so a measured span cannot turn
// negative that way.
double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

Results tic(Context &ctx, Args &, int nargout)
{
    Interpreter &in = ctx.interpreter();
    // The time is stored even when an identifier is returned, so a later toc without an argument
    // also measures from here.
    in.ticTime() = std::chrono::steady_clock::now();
    if (nargout > 0) {
        // The identifier is made from the stored time, not from a second clock reading, and is cut
        // to whole microseconds.
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(in.ticTime().time_since_epoch()).count();
        // The class matters: toc accepts a uint64 scalar and turns down an ordinary number such as
        // 5.
        Value id = Value::matrix(1, 1, ClassId::UInt64);
        id.as<uint64_t>()[0] = static_cast<uint64_t>(us);
        return {id};
    }
    return {};
}

Results toc(Context &ctx, Args &args, int nargout)
{
    Interpreter &in = ctx.interpreter();
    double s;
    // An identifier lets timers nest, because it carries its own start; without one the most
    // recent tic counts, as each tic overwrites the stored time.
    if (!args.empty()) {
        if (args[0].classId() != ClassId::UInt64 || args[0].numel() != 1) raise("toc: the argument must come from tic.");
        // This undoes the conversion in tic: the number is read as microseconds since the epoch of
        // the same steady clock.
        auto start = std::chrono::steady_clock::time_point(std::chrono::microseconds(args[0].as<uint64_t>()[0]));
        s = secondsSince(start);
    } else {
        s = secondsSince(in.ticTime());
    }
    if (nargout > 0) return {Value::scalar(s)};
    char buf[80];
    std::snprintf(buf, sizeof buf, "Elapsed time is %.6f seconds.\n", s);
    ctx.print(buf);
    return {};
}

// Nothing ties this text to the registered names, so a change to the commands has to be made here
// by hand. The pieces join into one string, and each needs its own line end.
constexpr const char *kHelp =
    "TARVEK host: type a command and press Enter.\n"
    "\n"
    "  x = 1:5              ranges, [1 2; 3 4] matrices, 'text', {cells}, s.field\n"
    "  y = x .* 2 + 1       operators: + - * / \\ ^ .* ./ .^ ' == ~= < > & | && ||\n"
    "  A(2,:), A(end), x(x > 2) = 0, x(3) = []   indexing, masks, growth, deletion\n"
    "  if / elseif / else / end, for k = 1:n ... end, while, break, continue\n"
    "  whos, who, clear, cd, pwd, format long, tic/toc, exist, which\n"
    "  zeros ones eye rand linspace reshape repmat sum prod cumsum mean max min\n"
    "  abs sqrt exp log sin cos tan atan2 floor ceil round fix mod rem eig sparse\n"
    "  disp fprintf sprintf num2str error warning struct fieldnames isfield cell\n"
    "  NAME runs the script NAME.tks from the current folder or the path;\n"
    "  a module NAME.tekw64 (NAME.tekw32 in the 32-bit host) is called like a function;\n"
    "  one of the other architecture runs in a module host, as does one after isolate NAME;\n"
    "  tvstats shows the live host arrays and blocks: a count that grows call by call is a leak.\n"
    "  exit or quit ends the session.\n"
    "\n"
    "  help NAME shows what a built-in does and its forms; docs/language.md\n"
    "  describes the whole language and lists every built-in by family.\n";

Results help(Context &ctx, Args &args, int)
{
    if (!args.empty()) {
        std::string name = argText(args, 0, "help");
        Interpreter &in = ctx.interpreter();
        // A built-in is described before a module or code file of the same name is looked for.
        if (findBuiltin(name)) ctx.print(builtinHelp(name));
        else if (in.loader() && !in.loader()->locate(name).empty()) ctx.print(name + " is a module: " + in.loader()->locate(name) + "\n");
        else if (std::string file = in.findCodeFileOnPath(name); !file.empty()) {
            // The help for a script or function file is taken from the file itself; when that
            // gives nothing, the message names the file so that the user can open it.
            std::string text = helpText(file);
            ctx.print(text.empty() ? "No help for '" + name + "': " + file + " has no comments at its top.\n" : text);
        } else {
            ctx.print("No help for '" + name + "': it is not a known name.\n");
        }
        return {};
    }
    ctx.print(kHelp);
    return {};
}

Results quit(Context &ctx, Args &args, int)
{
    // The fraction is dropped, so 2.9 ends the session with code 2; without an argument the code
    // is 0.
    int code = args.empty() ? 0 : static_cast<int>(argScalar(args, 0, "exit"));
    ctx.interpreter().requestQuit(code);
    return {};
}

Results evalText(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 2, "eval");
    Interpreter &in = ctx.interpreter();
    std::string text = argText(args, 0, "eval");
    // Without a second text, an error goes straight on to the caller.
    if (args.size() == 1) {
        in.execText(text);
        return {};
    }
    // What the first text did before it failed is not undone; the second text runs after it in the
    // same workspace.
    try {
        in.execText(text);
    } catch (const Error &) {
        // The second text is read only after a failure, and an error it raises is not caught here.
        in.execText(argText(args, 1, "eval"));
    }
    return {};
}

Results assignin(Context &ctx, Args &args, int)
{
    checkArgCount(args, 3, 3, "assignin");
    std::string ws = argText(args, 0, "assignin");
    if (ws != "base" && ws != "caller") raise("assignin: the workspace must be 'base' or 'caller'.");
    std::string name = argText(args, 1, "assignin");
    // The name and the workspace are checked before the switch, so a bad argument raises in the
    // place of the call.
    if (!isValidName(name)) raise("assignin: '" + name + "' is not a valid variable name.");
    // The value was already computed by the caller; only the assignment runs in the other
    // workspace. It is moved out of args, which must not be used for it afterwards.
    ctx.interpreter().inWorkspace(ws, [&] { ctx.setVariable(name, std::move(args[2])); });
    return {};
}

// evalin(WORKSPACE, TEXT [, CATCH]): TEXT runs in the caller's or the base
// workspace; an expression gives its value.
Results evalin(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 2, 3, "evalin");
    Interpreter &in = ctx.interpreter();
    std::string ws = argText(args, 0, "evalin");
    if (ws != "base" && ws != "caller") raise("evalin: the workspace must be 'base' or 'caller'.");
    std::string text = argText(args, 1, "evalin");
    Results out;
    // A caller who wants a result must pass an expression, which adds one value to out; otherwise
    // the text may be any statements.
    auto run = [&](const std::string &t) {
        if (nargout > 0) out.push_back(in.evalExpressionText(t));
        else in.execText(t);
    };
    // Both texts run inside this switch, so the catch text sees the same variables as the text
    // that failed.
    in.inWorkspace(ws, [&] {
        if (args.size() == 2) return run(text);
        try {
            run(text);
        } catch (const Error &) {
            // Clearing first makes sure that only the catch text's value is returned.
            out.clear();
            run(argText(args, 2, "evalin"));
        }
    });
    return out;
}

}  // namespace

void registerSessionBuiltins()
{
    // Names marked Allowed can be written as a command with plain words, as in "whos x y"; those
    // registered without it, such as exist and tic, lack that mark.
    registerBuiltin("whos", whos, CommandSyntax::Allowed);
    registerBuiltin("who", who, CommandSyntax::Allowed);
    registerBuiltin("clear", clear, CommandSyntax::Allowed);
    registerBuiltin("cd", cd, CommandSyntax::Allowed);
    // pwd shares currentFolder with cd, so both report the folder alike, including the "."
    // fallback.
    registerBuiltin("pwd", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 0, 0, "pwd");
        return {Value::string(currentFolder())};
    });
    registerBuiltin("exist", exist);
    registerBuiltin("which", which, CommandSyntax::Allowed);
    registerBuiltin("isolate", isolate, CommandSyntax::Allowed);
    registerBuiltin("format", format, CommandSyntax::Allowed);
    registerBuiltin("tic", tic);
    registerBuiltin("toc", toc);
    registerBuiltin("help", help, CommandSyntax::Allowed);
    // Both names share one handler, so an error about the argument speaks of exit even when quit
    // was typed.
    registerBuiltin("exit", quit);
    registerBuiltin("quit", quit);
    // clc and more are accepted with whatever arguments and do nothing, so a script that uses them
    // runs on instead of stopping at an unknown name.
    registerBuiltin("clc", [](Context &, Args &, int) -> Results { return {}; }, CommandSyntax::Allowed);
    registerBuiltin("more", [](Context &, Args &, int) -> Results { return {}; }, CommandSyntax::Allowed);
    registerBuiltin("eval", evalText);
    registerBuiltin("assignin", assignin);
    registerBuiltin("evalin", evalin);
}

}  // namespace lang
