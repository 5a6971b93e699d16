/*
 * Turns the arguments of a plotting command into plain C++ values, or raises an error that starts
 * with the command's own name. numbersOfCount checks with isData before numbers copies the
 * elements, while figureNumber and onOff also accept the words that command syntax delivers.
 */
#include "command_args.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace figure {

bool isData(const lang::Value &v)
{
    return (v.isNumeric() || v.isLogical()) && !v.isSparse();
}

std::vector<double> numbers(const lang::Value &v)
{
    std::vector<double> out(v.numel());
    for (uint64_t k = 0; k < v.numel(); ++k)
        out[k] = v.elementAsDouble(k);
    return out;
}

std::vector<double> numbersOfCount(const lang::Value &v, size_t n, const char *fname, const char *what)
{
    if (!isData(v) || v.numel() != n)
        lang::raise(std::string(fname) + ": " + what);
    auto out = numbers(v);
    if (!std::all_of(out.begin(), out.end(), [](double d) { return std::isfinite(d); }))
        lang::raise(std::string(fname) + ": " + what);
    return out;
}

std::string lowered(std::string text)
{
    // Goes through unsigned char because std::tolower does not accept the negative values a signed
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

int figureNumber(const lang::Value &v, const char *fname)
{
    double n = 0;
    if (v.isChar()) {
        const std::string t = v.text();
        char *end = nullptr;
        n = std::strtod(t.c_str(), &end);
        // The text must be a number to its end: '3' gives 3, but '3x' stops at the x and becomes
        // 0, which the range test below rejects.
        if (t.empty() || *end)
            n = 0;
    } else if (isData(v) && v.isScalar()) {
        n = v.scalarValue();
    }
    // Written as a negation so that NaN, which fails each comparison, is rejected too; the upper
    // limit still fits an int.
    if (!(n >= 1 && n <= 1e9 && n == std::floor(n)))
        lang::raise(std::string(fname) + ": figure number must be a positive integer");
    return static_cast<int>(n);
}

bool onOff(const Args &args, bool current, const char *fname)
{
    lang::checkArgCount(args, 0, 1, fname);
    if (args.empty())
        return !current;
    const std::string word = lang::argText(args, 0, fname);
    if (word == "on" || word == "all")
        return true;
    if (word == "off")
        return false;
    lang::raise(std::string(fname) + ": argument must be 'on' or 'off'");
}

}  // namespace figure
