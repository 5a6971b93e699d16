// Pieces of texts: strip, replace, extractBefore, extractAfter, strlength
// and validatestring.  Each takes a text or a cell of them, item by item.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "builtin_families.h"
#include "builtins.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;
using Edit = std::function<std::string(const std::string &)>;

// The edit applied to a text, or to every text of a cell (a cell result).
Value editTexts(const Value &v, const Edit &edit, const char *fname)
{
    if (v.isChar() && v.rows() <= 1 && v.dims().count == 2) return Value::string(edit(v.text()));
    if (!isTextCell(v)) raise(std::string(fname) + ": the first argument must be a text or a cell of texts.");
    Value c = Value::cell(v.dims());
    for (uint64_t k = 0; k < v.numel(); ++k) c.item(k) = Value::string(edit(v.item(k).text()));
    return c;
}

std::vector<std::string> textList(const Value &v, const char *fname, const char *what)
{
    if (v.isChar() && v.rows() <= 1) return {v.text()};
    if (!isTextCell(v)) raise(std::string(fname) + ": " + what + " must be a text or a cell of texts.");
    std::vector<std::string> out;
    for (uint64_t k = 0; k < v.numel(); ++k) out.push_back(v.item(k).text());
    return out;
}

// strip(s [, 'left' | 'right' | 'both' [, character]]): white space, or
// the character given, taken off the ends.
Results strip(Context &, Args &args, int)
{
    checkArgCount(args, 1, 3, "strip");
    std::string side = args.size() > 1 ? argText(args, 1, "strip") : "both";
    if (side != "both" && side != "left" && side != "right") raise("strip: the side must be 'left', 'right' or 'both'.");
    bool given = args.size() == 3;
    char pad = 0;
    if (given) {
        std::string p = argText(args, 2, "strip");
        if (p.size() != 1) raise("strip: the character to strip must be a single character.");
        pad = p[0];
    }
    auto strippable = [&](char c) { return given ? c == pad : std::isspace(static_cast<unsigned char>(c)) != 0; };
    return {editTexts(args[0], [&](const std::string &t) {
        size_t from = 0, to = t.size();
        if (side != "right")
            while (from < to && strippable(t[from])) ++from;
        if (side != "left")
            while (to > from && strippable(t[to - 1])) --to;
        return t.substr(from, to - from);
    }, "strip")};
}

// replace(s, old, new): each old text (of a cell of them) replaced by the
// new one at the same place, or by the one new text; the earliest and
// then the longest match wins where they overlap.
Results replace(Context &, Args &args, int)
{
    checkArgCount(args, 3, 3, "replace");
    std::vector<std::string> from = textList(args[1], "replace", "the old text"), to = textList(args[2], "replace", "the new text");
    if (to.size() != 1 && to.size() != from.size()) raise("replace: give one new text, or one for each old text.");
    return {editTexts(args[0], [&](const std::string &t) {
        std::string out;
        for (size_t p = 0; p < t.size();) {
            size_t best = from.size();
            for (size_t k = 0; k < from.size(); ++k)
                if (!from[k].empty() && t.compare(p, from[k].size(), from[k]) == 0 && (best == from.size() || from[k].size() > from[best].size()))
                    best = k;
            if (best == from.size()) {
                out += t[p++];
                continue;
            }
            out += to[to.size() == 1 ? 0 : best];
            p += from[best].size();
        }
        return out;
    }, "replace")};
}

// extractBefore(s, pattern | position) and extractAfter: the text before
// the first occurrence of the pattern (or before the position), or after
// it; '' where the pattern does not occur.
Results extractAround(Args &args, const char *fname, bool before)
{
    checkArgCount(args, 2, 2, fname);
    const Value &where = args[1];
    bool byPosition = !where.isChar() && !where.isCell();
    std::string pattern = byPosition ? "" : argText(args, 1, fname);
    double position = byPosition ? argScalar(args, 1, fname) : 0;
    return {editTexts(args[0], [&](const std::string &t) -> std::string {
        if (byPosition) {
            double last = before ? static_cast<double>(t.size()) + 1 : static_cast<double>(t.size());
            if (!(position >= (before ? 1 : 0) && position <= last) || position != std::floor(position))
                raise(std::string(fname) + ": the position must be a whole number from " + (before ? "1 to " : "0 to ") +
                      std::to_string(static_cast<size_t>(last)) + " for '" + t + "'.");
            size_t p = static_cast<size_t>(position);
            return before ? t.substr(0, p - 1) : t.substr(p);
        }
        size_t at = t.find(pattern);
        if (at == std::string::npos) return "";
        return before ? t.substr(0, at) : t.substr(at + pattern.size());
    }, fname)};
}

Results strlength(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "strlength");
    const Value &v = args[0];
    if (v.isChar() && v.rows() <= 1) return {Value::scalar(static_cast<double>(v.numel()))};
    if (!isTextCell(v)) raise("strlength: the argument must be a text or a cell of texts.");
    Value out = Value::zeros(v.dims());
    for (uint64_t k = 0; k < v.numel(); ++k) out.re()[k] = static_cast<double>(v.item(k).numel());
    return {out};
}

bool startsIgnoringCase(const std::string &option, const std::string &text)
{
    if (text.size() > option.size()) return false;
    for (size_t k = 0; k < text.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(option[k])) != std::tolower(static_cast<unsigned char>(text[k]))) return false;
    return true;
}

// validatestring(s, options): the option that s starts (ignoring case),
// the one equal to it when several do, and an error naming the options
// when none or more than one fit.
Results validatestring(Context &, Args &args, int)
{
    if (args.size() < 2) raise("validatestring: give a text and a cell of the allowed texts.");
    std::string text = argText(args, 0, "validatestring");
    std::vector<std::string> options = textList(args[1], "validatestring", "the allowed texts");
    std::vector<std::string> fits;
    for (const std::string &o : options)
        if (!text.empty() && startsIgnoringCase(o, text)) fits.push_back(o);
    for (const std::string &f : fits)
        if (f.size() == text.size()) return {Value::string(f)};
    if (fits.size() == 1) return {Value::string(fits[0])};
    std::string list;
    for (const std::string &o : options) list += (list.empty() ? "'" : ", '") + o + "'";
    raise("validatestring: '" + text + "' " + (fits.empty() ? "matches none" : "matches more than one") + " of " + list + ".");
}

}  // namespace

void registerTextPieceBuiltins()
{
    registerBuiltin("strip", strip);
    registerBuiltin("replace", replace);
    registerBuiltin("extractBefore", [](Context &, Args &a, int) { return extractAround(a, "extractBefore", true); });
    registerBuiltin("extractAfter", [](Context &, Args &a, int) { return extractAround(a, "extractAfter", false); });
    registerBuiltin("strlength", strlength);
    registerBuiltin("validatestring", validatestring);
}

}  // namespace lang
