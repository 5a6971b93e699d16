// Text assembly and search: strcat, strsplit, strjoin, strfind, contains,
// startsWith, endsWith, blanks, deblank, strtok, newline.  Where a cell of texts is given,
// the work is done item by item.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "builtin_families.h"
#include "builtins.h"
#include "format.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// The texts of a char row or a cell of them, and where they came from.
std::vector<std::string> textsOf(const Value &v, const char *fname, size_t k)
{
    // A char matrix of several rows is no single text, so it falls through to the error at the
    // end.
    if (v.isChar() && (v.rows() <= 1 || v.dims().count > 2)) return {v.text()};
    if (isTextCell(v)) {
        std::vector<std::string> out;
        for (uint64_t j = 0; j < v.numel(); ++j) out.push_back(v.item(j).text());
        return out;
    }
    // k counts from 0, the message from 1.
    raise(std::string(fname) + ": argument " + std::to_string(k + 1) + " must be text or a cell of texts.");
}

// Puts the texts into a cell of the given shape in storage order; dims must have room for as many
// items as there are texts.
Value textCell(const std::vector<std::string> &texts, const Dims &dims)
{
    Value c = Value::cell(dims);
    for (size_t k = 0; k < texts.size(); ++k) c.item(k) = Value::string(texts[k]);
    return c;
}

// Takes NUL characters off the end as well as white space. The cast matters: isspace is undefined
// for a negative char.
std::string trimmedRight(std::string t)
{
    while (!t.empty() && (std::isspace(static_cast<unsigned char>(t.back())) || t.back() == '\0')) t.pop_back();
    return t;
}

// Texts lose their trailing blanks; with a cell anywhere, items join item
// by item and keep theirs.
Results strcat(Context &, Args &args, int)
{
    // The cell that sets the shape of the result. A one-item cell gives way to any later cell, so
    // a one-item cell followed by one of three items yields three.
    const Value *shape = nullptr;
    for (const Value &a : args)
        if (a.isCell() && (!shape || shape->numel() == 1)) shape = &a;
    if (!shape) {
        std::string out;
        // Empty arguments are passed over before textsOf sees them, so an empty value that is not
        // text, such as [], adds nothing and raises no error.
        for (size_t k = 0; k < args.size(); ++k)
            if (!args[k].isEmpty()) out += trimmedRight(textsOf(args[k], "strcat", k)[0]);
        return {Value::string(out)};
    }
    std::vector<std::string> out(shape->numel());
    for (size_t k = 0; k < args.size(); ++k) {
        std::vector<std::string> t = textsOf(args[k], "strcat", k);
        if (t.size() != 1 && t.size() != out.size()) raise("strcat: the cells must have the same number of items.");
        // A lone text or one-item cell is repeated for each item: 'a' with {'x', 'y'} gives {'ax',
        // 'ay'}.
        for (size_t j = 0; j < out.size(); ++j) out[j] += t[t.size() == 1 ? 0 : j];
    }
    return {textCell(out, shape->dims())};
}

// strsplit(s [, delimiters] [, 'CollapseDelimiters', tf]): whitespace by
// default; runs of delimiters count as one unless told otherwise.
Results strsplit(Context &, Args &args, int)
{
    if (args.empty()) raise("strsplit: not enough arguments.");
    std::string s = argText(args, 0, "strsplit");
    std::vector<std::string> delimiters = {" ", "\f", "\n", "\r", "\t", "\v"};
    bool collapse = true;
    size_t k = 1;
    // The second argument is a delimiter unless it is the option name itself, in which case the
    // options already start there and the whitespace default stays.
    if (args.size() >= 2 && !(args[1].isChar() && args[1].text() == "CollapseDelimiters")) {
        delimiters = textsOf(args[1], "strsplit", 1);
        for (std::string &d : delimiters) d = unescape(d);
        k = 2;
    }
    // Options come in pairs, so a name without a value raises the same error as an unknown name. A
    // repeated option takes its last value.
    for (; k < args.size(); k += 2) {
        if (argText(args, k, "strsplit") != "CollapseDelimiters" || k + 1 >= args.size())
            raise("strsplit: the only option is 'CollapseDelimiters', true or false.");
        collapse = argScalar(args, k + 1, "strsplit") != 0;
    }
    // Longer delimiters are tried first, so that one which begins another does not cut it short:
    // with 'a' and 'ab', 'xaby' splits into 'x' and 'y', not 'x' and 'by'.
    std::sort(delimiters.begin(), delimiters.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    // Starting with one empty piece gives the text before the first delimiter a place to go, and
    // makes an empty text yield one empty piece.
    std::vector<std::string> pieces{""};
    bool lastWasDelimiter = false;
    for (size_t p = 0; p < s.size();) {
        // An empty delimiter would match at each position without moving p forward, and the loop
        // would not end, so it is never taken as a match.
        auto d = std::find_if(delimiters.begin(), delimiters.end(),
                              [&](const std::string &x) { return !x.empty() && s.compare(p, x.size(), x) == 0; });
        if (d == delimiters.end()) {
            pieces.back() += s[p++];
            lastWasDelimiter = false;
            continue;
        }
        // A new piece opens at each delimiter, except inside a run that is being collapsed: 'a,,b'
        // split at ',' gives 'a' and 'b', or 'a', '' and 'b' without collapsing. A delimiter at
        // the start or end still leaves an empty piece there.
        if (!(collapse && lastWasDelimiter)) pieces.emplace_back();
        lastWasDelimiter = true;
        p += d->size();
    }
    return {textCell(pieces, Dims(1, pieces.size()))};
}

// Only a cell is accepted here, although textsOf would also take a plain text. The delimiter goes
// through unescape, as in strsplit, and stands between parts, not before the first or after the
// last.
Results strjoin(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "strjoin");
    if (!isTextCell(args[0])) raise("strjoin: the first argument must be a cell of texts.");
    std::vector<std::string> parts = textsOf(args[0], "strjoin", 0);
    std::string delimiter = args.size() == 2 ? unescape(argText(args, 1, "strjoin")) : " ";
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? delimiter : "") + parts[k];
    return {Value::string(out)};
}

// Gives positions counted from 1. The search resumes one character after each hit, not after its
// end, so overlaps are found: 'aa' in 'aaaa' gives 1, 2 and 3.
Value startsOf(const std::string &s, const std::string &pattern)
{
    std::vector<double> at;
    // find would report an empty pattern at every position; here it counts as found nowhere.
    if (!pattern.empty())
        for (size_t p = s.find(pattern); p != std::string::npos; p = s.find(pattern, p + 1))
            at.push_back(static_cast<double>(p + 1));
    // No match gives an empty row of size 1x0.
    if (at.empty()) return Value::matrix(1, 0);
    return Value::row(at);
}

// strfind(s, pattern): where each (overlapping) occurrence starts.
Results strfind(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "strfind");
    std::string pattern = argText(args, 1, "strfind");
    if (args[0].isCell()) {
        std::vector<std::string> texts = textsOf(args[0], "strfind", 0);
        // Each item gets its own row of positions, and these can differ in length, so the result
        // is a cell of the same shape.
        Value c = Value::cell(args[0].dims());
        for (size_t k = 0; k < texts.size(); ++k) c.item(k) = startsOf(texts[k], pattern);
        return {c};
    }
    return {startsOf(argText(args, 0, "strfind"), pattern)};
}

// Works byte by byte, so bytes of multi-byte characters are not treated as one letter. The
// unsigned char parameter keeps tolower from receiving a negative value.
std::string lowered(std::string t)
{
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t;
}

// Selects the test in holds, which is how contains, startsWith and endsWith share textTest.
enum class Where { Anywhere, Start, End };

// An empty pattern holds in any text, wherever it is looked for.
bool holds(const std::string &s, const std::string &p, Where where)
{
    if (where == Where::Start) return s.compare(0, p.size(), p) == 0 && s.size() >= p.size();
    // The sizes must be compared first: with a pattern longer than the text the subtraction would
    // wrap, and compare throws when its start lies beyond the end.
    if (where == Where::End) return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
    return s.find(p) != std::string::npos;
}

// contains(s, pattern [, 'IgnoreCase', tf]); a cell of patterns matches
// when any of them does; a cell of texts gives one answer per item.
Results textTest(Args &args, const char *fname, Where where)
{
    if (args.size() != 2 && args.size() != 4) raise(std::string(fname) + ": give a text, a pattern and optionally 'IgnoreCase', true.");
    bool ignoreCase = false;
    if (args.size() == 4) {
        if (argText(args, 2, fname) != "IgnoreCase") raise(std::string(fname) + ": the only option is 'IgnoreCase'.");
        ignoreCase = argScalar(args, 3, fname) != 0;
    }
    std::vector<std::string> texts = textsOf(args[0], fname, 0), patterns = textsOf(args[1], fname, 1);
    // A char text gives a single answer; a cell gives one in the place of each item.
    Value r = Value::zeros(args[0].isCell() ? args[0].dims() : Dims(1, 1), ClassId::Logical);
    for (size_t k = 0; k < texts.size(); ++k) {
        std::string s = ignoreCase ? lowered(texts[k]) : texts[k];
        bool found = false;
        // Once one pattern has matched, the || skips the remaining searches. Patterns are lowered
        // along with the text, so case is ignored on both sides.
        for (const std::string &p : patterns) found = found || holds(s, ignoreCase ? lowered(p) : p, where);
        r.as<uint8_t>()[k] = found;
    }
    return {r};
}

Results blanks(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "blanks");
    double n = argScalar(args, 0, "blanks");
    // NaN is rejected too, as it differs from its own floor.
    if (n < 0 || n != std::floor(n)) raise("blanks: the count must be a non-negative integer.");
    // The room is checked while n is still a double, before the cast and before the text is built.
    requireArrayRoom(n, 1, "blanks");
    return {Value::string(std::string(static_cast<size_t>(n), ' '))};
}

// Shares trimmedRight with strcat, but trims the items of a cell as well, which strcat leaves
// alone.
Results deblank(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "deblank");
    if (args[0].isCell()) {
        std::vector<std::string> texts = textsOf(args[0], "deblank", 0);
        for (std::string &t : texts) t = trimmedRight(t);
        return {textCell(texts, args[0].dims())};
    }
    // An empty value comes back as it is, with its class and size, and need not be text.
    if (args[0].isEmpty()) return {args[0]};
    return {Value::string(trimmedRight(argText(args, 0, "deblank")))};
}

// The first token of a text, leading delimiters skipped, and the rest
// from the delimiter that ended it.
std::pair<std::string, std::string> firstToken(const std::string &s, const std::string &delimiters)
{
    size_t start = s.find_first_not_of(delimiters);
    // A text that is empty or made only of delimiters has neither token nor rest.
    if (start == std::string::npos) return {"", ""};
    size_t end = s.find_first_of(delimiters, start);
    if (end == std::string::npos) return {s.substr(start), ""};
    // The rest keeps the delimiter in front: ',ab,cd' split at ',' gives 'ab' and ',cd'. Calling
    // again with the rest skips that delimiter and yields 'cd'.
    return {s.substr(start, end - start), s.substr(end)};
}

// [token, rest] = strtok(s [, delimiters]): white space by default; over a
// cell, item by item.
Results strtok(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "strtok");
    // The default set ends in a NUL character, so its length, 7, is given; without it the string
    // would stop before the NUL.
    std::string delimiters = args.size() == 2 ? argText(args, 1, "strtok") : std::string(" \f\n\r\t\v\0", 7);
    if (!args[0].isCell()) {
        // An empty value of another class, such as [], passes this test and is treated as an empty
        // text below.
        if (!args[0].isChar() && !args[0].isEmpty()) raise(std::string("strtok: the text must be char or a cell of texts, not ") + args[0].className() + ".");
        auto [token, rest] = firstToken(args[0].isEmpty() ? "" : argText(args, 0, "strtok"), delimiters);
        return askedResults({Value::string(token), Value::string(rest)}, nargout);
    }
    std::vector<std::string> texts = textsOf(args[0], "strtok", 0), tokens, rests;
    for (const std::string &t : texts) {
        auto [token, rest] = firstToken(t, delimiters);
        tokens.push_back(token);
        rests.push_back(rest);
    }
    // Tokens and rests are collected in step, so item k of both results belongs to item k of the
    // input.
    return askedResults({textCell(tokens, args[0].dims()), textCell(rests, args[0].dims())}, nargout);
}

}  // namespace

// The three text tests differ only in the name used in errors and in where the pattern must lie.
void registerStringBuiltins()
{
    registerBuiltin("strcat", strcat);
    registerBuiltin("strsplit", strsplit);
    registerBuiltin("strjoin", strjoin);
    registerBuiltin("strfind", strfind);
    registerBuiltin("contains", [](Context &, Args &a, int) { return textTest(a, "contains", Where::Anywhere); });
    registerBuiltin("startsWith", [](Context &, Args &a, int) { return textTest(a, "startsWith", Where::Start); });
    registerBuiltin("endsWith", [](Context &, Args &a, int) { return textTest(a, "endsWith", Where::End); });
    registerBuiltin("blanks", blanks);
    registerBuiltin("deblank", deblank);
    registerBuiltin("strtok", strtok);
    // The return type is spelled out because a lambda cannot deduce one from a braced list.
    registerBuiltin("newline", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 0, 0, "newline");
        return {Value::string("\n")};
    });
}

}  // namespace lang
