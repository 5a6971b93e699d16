// Reading from the person at the keyboard: input.
#include <cstdio>

#include "builtin_families.h"
#include "builtins.h"
#include "number_literals.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// One line of standard input without its line end; false at its end.
bool readLine(std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// input(prompt) reads numbers (as str2num does: nothing typed is run as a
// command) and asks again when the line is not one; input(prompt, 's')
// gives the line as text.  The end of input gives [].
Results input(Context &ctx, Args &args, int)
{
    checkArgCount(args, 0, 2, "input");
    std::string prompt = args.empty() ? "" : argText(args, 0, "input");
    bool asText = args.size() == 2;
    if (asText && argText(args, 1, "input") != "s") raise("input: the second argument must be 's'.");
    for (;;) {
        ctx.print(prompt);
        std::fflush(stdout);
        std::string line;
        if (!readLine(line)) return {asText ? Value::string("") : Value()};
        if (asText) return {Value::string(line)};
        Value v;
        if (line.find_first_not_of(" \t") == std::string::npos) return {Value()};
        if (parseNumberText(line, v)) return {v};
        ctx.print("Enter numbers, such as 3, [1 2 3] or -1.5e3.\n");
    }
}

}  // namespace

void registerConsoleBuiltins() { registerBuiltin("input", input); }

}  // namespace lang
