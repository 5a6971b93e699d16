// Bounded random testing of the parser and evaluator: command lines made
// of the language's own tokens, and mutations of the command table's
// lines, run for a fixed time.  Any crash, sanitizer report or hang (the
// watchdog) fails the run; errors reported by the interpreter are fine.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lang_case_table.h"
#include "lang_function_table.h"
#include "runtime/lang/session.h"

namespace {

const std::vector<std::string> kTokens = {
    "x", "y", "s", "c", "A", "k", "ans", "end", "=", "==", "~=", "<", ">=", "+", "-", "*", "/", "\\",
    "^", ".*", "./", ".^", "'", ".'", "~", "&", "|", "&&", "||", ":", "(", ")", "[", "]", "{", "}",
    ",", ";", "\n", " ", ".", "f", ".g", "1", "2", "0", "3.5", "1e3", "2i", "-1", "Inf", "NaN", "'ab'",
    "''", "if", "else", "elseif", "switch", "case", "try", "catch", "zeros", "ones", "eye", "size", "numel",
    "sum", "max", "min", "reshape", "repmat", "struct", "cell", "sparse", "full", "eig", "num2str",
    "sprintf", "fprintf", "disp", "int8", "uint8", "single", "logical", "char", "true", "false", "pi", "%d",
    "'%s'", "clear", "whos", "format", "long", "error", "isempty", "fieldnames", "abs", "sqrt", "mod",
    "cumsum", "mean", "find", "sort", "linspace", "%", "...", "@", "!", "\"q\"", "for", "while", "break",
    "function", "function y = f(x)\n", "function [a, b] = g(varargin)\n", "return", "nargin", "nargout",
    "varargin", "varargout", "@(x)", "@(x, y) ", "@sin", "@f", "feval", "cellfun", "arrayfun", "func2str",
    "str2func", "'UniformOutput'", "rethrow", "MException", "lasterr", "evalin", "assignin", "'caller'",
    "'base'", "sqr", "fact", "caller", "stats", "withlocal", "scriptish", "addpath", "'lib'", "which", "help",
    // Files, by names made only of the tokens here: nothing outside the
    // run's own folder can be named, and nothing here deletes or moves.
    "fopen", "fclose", "fprintf", "fwrite", "fread", "fgetl", "fgets", "feof", "ftell", "fseek", "frewind",
    "fileread", "exist", "'w'", "'r+'", "'a'", "'all'", "'*char'", "'int16'", "'f.txt'", "load", "'f.tkd'",
    "dlmwrite", "dlmread", "csvread", "readmatrix", "writematrix", "fullfile", "fileparts", "isfile",
    // Values read out of text, and moved between cells and structs.
    "sscanf", "fscanf", "textscan", "'%f'", "'%d %s'", "'%c'", "'Delimiter'", "'HeaderLines'", "strtok",
    "strncmp", "isstrprop", "'alpha'", "num2cell", "cell2mat", "deal", "getfield", "setfield", "struct2cell",
    "cell2struct", "datevec", "weekday", "etime",
    // The numerical built-ins, those that call a handle among them.
    "diag", "triu", "meshgrid", "ndgrid", "logspace", "nchoosek", "primes", "isprime", "gcd", "bitshift", "typecast",
    "cummax", "prctile", "quantile", "cond", "expm", "cross", "dot", "fzero", "fminsearch", "integral", "ode45",
    "optimset", "odeset", "accumarray", "'spline'", "'pchip'", "@(x) x.^2", "@(t, y) -y"};

std::string randomLine(std::mt19937 &rng)
{
    std::uniform_int_distribution<size_t> pick(0, kTokens.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    std::string line;
    for (int n = length(rng); n > 0; --n) line += kTokens[pick(rng)];
    return line;
}

std::string mutate(std::string line, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> times(1, 4);
    for (int n = times(rng); n > 0; --n) {
        std::uniform_int_distribution<size_t> at(0, line.size());
        size_t p = at(rng);
        switch (rng() % 4) {
        case 0:
            if (p < line.size()) line.erase(p, 1 + rng() % 3);
            break;
        case 1: line.insert(p, kTokens[rng() % kTokens.size()]); break;
        case 2:
            if (p < line.size()) line[p] = static_cast<char>(32 + rng() % 95);
            break;
        default: line.insert(p, 1, static_cast<char>(rng() % 256)); break;
        }
    }
    return line;
}

std::string current;
lang::Session *running = nullptr;
bool interrupted = false;

// A line may loop for ever, as a user's can: it is interrupted first, and
// only a line that does not stop then counts as hung.
void onAlarm(int)
{
    if (!interrupted && running) {
        interrupted = true;
        running->interrupt();
        alarm(10);
        return;
    }
    std::fprintf(stderr, "lang_fuzz: a command line ran on after its interrupt:\n%s\n", current.c_str());
    std::_Exit(3);
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::random_device{}();
    std::printf("lang_fuzz: %.0f s, seed %u\n", seconds, seed);
    std::fflush(stdout);
    std::signal(SIGALRM, onAlarm);
    // Random sizes such as ones(2e4) are legal but take gigabytes and many
    // seconds under the sanitizers (eig of a large matrix too); arrays of at
    // most 1 MiB keep every line quick.
    lang::setArrayByteLimit(uint64_t(1) << 20);
    std::mt19937 rng(seed);
    // The fuzz works in a folder of its own (see run.sh): the function
    // files of the table are there for its lines to call.
    for (const FunctionFixture &f : functionFixtures()) {
        std::string path = std::string(f.name) + ".tks";
        if (path.find('/') != std::string::npos) {
            std::string folder = path.substr(0, path.rfind('/'));
            std::string sub = folder.substr(0, folder.find('/'));
            mkdir(sub.c_str(), 0700);
            mkdir(folder.c_str(), 0700);
        }
        if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
            std::fputs(f.text, file);
            std::fclose(file);
        }
    }
    std::vector<const char *> seeds;
    for (const auto *family : {&languageCases(), &emptyOperandCases(), &nameRuleCases(), &smallerFaultCases(),
                               &growthCases(), &functionFileCases(), &numericCases(),
                               &cellTextAndDateCases()})
        for (const LangCase &c : *family) seeds.push_back(c.commands);
    auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long lines = 0;
    while (std::chrono::steady_clock::now() < stop) {
        lang::Session session;
        session.setOutput([](std::string_view) {});
        for (int k = 0; k < 20; ++k, ++lines) {
            current = rng() % 2 ? randomLine(rng) : mutate(seeds[rng() % seeds.size()], rng);
            running = &session;
            interrupted = false;
            alarm(2);
            session.eval(current);
            alarm(0);
            running = nullptr;
        }
    }
    std::printf("lang_fuzz: %ld command lines, no crash\n", lines);
    return 0;
}
