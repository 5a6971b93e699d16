// Regular expressions: regexp, regexpi and regexprep, over the ECMAScript
// grammar of <regex>, with the usual (?<name>...) groups and \< \> word
// edges translated to it.
#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>

#include "builtin_families.h"
#include "builtins.h"
#include "format.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// The backtracking matcher recurses once per character it consumes: a
// text of 20000 characters overflowed the 16 MiB stack of the 64-bit host
// with (a|b)*, and a thread may have as little as 1 MiB.  Longer texts
// than this go to the matcher that steps
// through the text instead (its recursion is bounded by the pattern),
// which cannot follow back-references and, where alternatives overlap,
// prefers the longest match rather than the first alternative.
constexpr size_t kBacktrackingTextLength = 1000;

// A compiled expression with what is needed to use it again. groupNames must follow the numbering
// of the capturing groups in re: entry g belongs to group g + 1, and namesOf and replacementFormat
// depend on that.
struct Pattern {
    // Kept together with ignoreCase so that matcherFor can build the second matcher later from the
    // same input.
    std::string translated;
    bool ignoreCase = false;
    std::regex re;
    std::optional<std::regex> stepping;  // made when a long text needs it
    std::vector<std::string> groupNames;  // one per capturing group, "" when unnamed
};

// The cast is needed because isalnum is undefined for negative values, which a plain char above
// 127 can have.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Copies a bracket expression [...] from expr[p] and returns where it ends.
size_t copyBracket(const std::string &expr, size_t p, std::string &out)
{
    // Brackets are copied whole so that a '(' or a backslash pair inside them is not taken for a
    // group or a word edge by translate.
    size_t q = p + 1;
    if (q < expr.size() && expr[q] == '^') ++q;
    // A ']' straight after '[' or '[^' is taken as a member of the set and not as its end, so []a]
    // is copied as one piece.
    if (q < expr.size() && expr[q] == ']') ++q;
    while (q < expr.size() && expr[q] != ']') q += expr[q] == '\\' ? 2 : 1;
    // A bracket that is never closed, or that ends in a backslash, can carry q past the end; the
    // limit keeps the returned position within the expression.
    q = std::min(q + 1, expr.size());
    out += expr.substr(p, q - p);
    return q;
}

// Makes one pass over the expression, rewriting what <regex> does not know and adding one entry to
// `names` for each capturing group, in the order of their opening parentheses.
std::string translate(const std::string &expr, std::vector<std::string> &names, const char *fname)
{
    std::string out;
    for (size_t p = 0; p < expr.size();) {
        char c = expr[p];
        // A backslash is handled together with the character after it, so an escaped parenthesis
        // or bracket does not open anything.
        if (c == '\\' && p + 1 < expr.size()) {
            char n = expr[p + 1];
            // Both word edges become \b, which matches at either end of a word.
            out += n == '<' || n == '>' ? std::string("\\b") : expr.substr(p, 2);
            p += 2;
        } else if (c == '[') {
            p = copyBracket(expr, p, out);
        } else if (c == '(' && expr.compare(p, 3, "(?<") == 0 && p + 3 < expr.size() && isNameChar(expr[p + 3])) {
            // The name is cut out and an ordinary group is left: (?<year>\d+) becomes (\d+), and
            // "year" is added to the names.
            size_t q = p + 3;
            while (q < expr.size() && isNameChar(expr[q])) ++q;
            if (q >= expr.size() || expr[q] != '>') raise(std::string(fname) + ": a group name must end with '>'.");
            names.push_back(expr.substr(p + 3, q - p - 3));
            out += '(';
            p = q + 1;
        } else if (c == '(' && (expr.compare(p, 4, "(?<=") == 0 || expr.compare(p, 4, "(?<!") == 0)) {
            raise(std::string(fname) + ": look-behind groups (?<= and (?<! are not supported.");
        } else {
            // A plain '(' captures and gets an empty name to keep the numbering in step. Forms
            // such as (?: and (?= do not capture, so they get no entry.
            if (c == '(' && expr.compare(p, 2, "(?") != 0) names.emplace_back();
            out += c;
            ++p;
        }
    }
    return out;
}

std::regex::flag_type flagsFor(bool ignoreCase)
{
    // ECMAScript combined with itself changes nothing, so it serves as the neutral choice when
    // case matters.
    return std::regex::ECMAScript | (ignoreCase ? std::regex::icase : std::regex::ECMAScript);
}

// Translates and compiles the expression, turning the library's exception into an error of the
// language. The stepping matcher is left unset here, so its cost arises only when a long text
// comes.
Pattern compile(const std::string &expr, bool ignoreCase, const char *fname)
{
    Pattern pattern;
    pattern.translated = translate(expr, pattern.groupNames, fname);
    pattern.ignoreCase = ignoreCase;
    try {
        pattern.re = std::regex(pattern.translated, flagsFor(ignoreCase));
    } catch (const std::regex_error &e) {
        raise(std::string(fname) + ": the expression is not valid (" + e.what() + ").");
    }
    return pattern;
}

// The matcher that is safe for this text.
const std::regex &matcherFor(Pattern &pattern, const std::string &text, const char *fname)
{
    // The length is counted in chars, and a text of exactly the limit still goes to the
    // backtracking matcher.
    if (text.size() <= kBacktrackingTextLength) return pattern.re;
    // The second matcher is built once and stored in the pattern, so later long texts reuse it.
    // The returned reference points into the pattern, which must outlive its use.
    if (!pattern.stepping) {
        try {
            // __polynomial is an extension of libstdc++, so this line ties the file to that
            // library. The same translated text has already compiled without the flag, so a
            // failure here is put down to back-references, which this mode refuses.
            pattern.stepping = std::regex(pattern.translated, flagsFor(pattern.ignoreCase) | std::regex_constants::__polynomial);
        } catch (const std::regex_error &) {
            raise(std::string(fname) + ": back-references work in texts of up to " +
                  std::to_string(kBacktrackingTextLength) + " characters.");
        }
    }
    return *pattern.stepping;
}

// Positions are 0-based offsets into the searched text, so a Match holds no text of its own and
// must be used with the same string.
struct Match {
    size_t start, length;
    std::vector<std::pair<size_t, size_t>> tokens;  // start and length; npos start when unmatched
};

// Collects the matches from left to right without overlap. All the results that partOf produces
// are derived from this list.
std::vector<Match> findMatches(const std::string &text, Pattern &pattern, bool once, const char *fname)
{
    const std::regex &re = matcherFor(pattern, text, fname);
    std::vector<Match> found;
    try {
        // The iterator moves on by itself after an empty match, so an expression such as x* does
        // not keep the loop at one place.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
            const std::smatch &m = *it;
            Match r{static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)), {}};
            // Group 0 is the whole match, so tokens start at group 1. A group that took no part
            // still gets an entry, which keeps token g in line with groupNames[g].
            for (size_t g = 1; g < m.size(); ++g)
                r.tokens.push_back({m[g].matched ? static_cast<size_t>(m.position(g)) : std::string::npos,
                                    static_cast<size_t>(m.length(g))});
            found.push_back(r);
            // Stopping here spares the search of the remaining text when one match is wanted.
            if (once) break;
        }
    } catch (const std::regex_error &e) {
        raise(std::string(fname) + ": the expression could not be matched (" + e.what() + ").");
    }
    return found;
}

Value rowOfTexts(const std::vector<std::string> &texts)
{
    // An empty list gives a 1x0 cell.
    Value c = Value::cell(Dims(1, texts.size()));
    for (size_t k = 0; k < texts.size(); ++k) c.item(k) = Value::string(texts[k]);
    return c;
}

// A pattern without groups has the whole match as its one token.
std::vector<std::string> tokenTexts(const std::string &text, const Match &m)
{
    if (m.tokens.empty()) return {text.substr(m.start, m.length)};
    std::vector<std::string> out;
    // An unmatched group gives an empty text instead of being left out, so later tokens keep their
    // numbers. The test is needed because substr throws when its start is npos.
    for (auto [start, length] : m.tokens) out.push_back(start == std::string::npos ? "" : text.substr(start, length));
    return out;
}

// Builds one row per token, with the start in the first column and the end in the second, both
// 1-based and inclusive. A pattern without groups gets one row for the whole match, as in
// tokenTexts.
Value tokenExtents(const Match &m)
{
    std::vector<std::pair<size_t, size_t>> t = m.tokens;
    if (t.empty()) t.push_back({m.start, m.length});
    Value r = Value::matrix(t.size(), 2);
    for (size_t k = 0; k < t.size(); ++k) {
        bool none = t[k].first == std::string::npos;
        // An offset of 2 with length 3 becomes 3 and 5: the start gains 1, and the 0-based
        // position just past the end equals the 1-based last position. An unmatched group is
        // marked by 0 and -1.
        r.re()[k] = none ? 0 : static_cast<double>(t[k].first + 1);
        r.re()[k + t.size()] = none ? -1 : static_cast<double>(t[k].first + t[k].second);
    }
    return r;
}

// Builds a struct array with one record per match and one field per distinct group name; unnamed
// groups are left out.
Value namesOf(const std::string &text, const std::vector<Match> &matches, const Pattern &pattern, bool once)
{
    std::vector<std::string> fields;
    // A name used by several groups gives one field, since field names must not repeat.
    for (const std::string &n : pattern.groupNames)
        if (!n.empty() && std::find(fields.begin(), fields.end(), n) == fields.end()) fields.push_back(n);
    size_t records = once ? std::min<size_t>(matches.size(), 1) : matches.size();
    // With no match the result has no records but keeps its fields. With 'once' the caller expects
    // a single struct, so one record is made and its fields are filled with empty texts at the
    // end.
    Value s = Value::structArray(records == 0 ? Dims(0, 0) : Dims(1, records), fields);
    if (records == 0 && once) s = Value::structArray(Dims(1, 1), fields);
    for (size_t r = 0; r < records; ++r) {
        std::vector<std::string> tokens = tokenTexts(text, matches[r]);
        // Token g and name g belong to the same group, which is why the two lists are walked with
        // one index.
        for (size_t g = 0; g < pattern.groupNames.size() && g < tokens.size(); ++g)
            if (!pattern.groupNames[g].empty()) s.field(r, s.fieldIndex(pattern.groupNames[g])) = Value::string(tokens[g]);
    }
    for (size_t f = 0; records == 0 && once && f < fields.size(); ++f) s.field(0, static_cast<int>(f)) = Value::string("");
    return s;
}

// The results a caller can select. partNamed turns an option text into one of these, and partOf
// computes it.
enum class Part { Start, End, TokenExtents, Match, Tokens, Names, Split };

// Compares exactly, including case. `part` is written only when the name is found, so the caller
// may use it only after a true return.
bool partNamed(const std::string &name, Part &part)
{
    static const std::pair<const char *, Part> parts[] = {{"start", Part::Start},   {"end", Part::End},
                                                          {"tokenExtents", Part::TokenExtents},
                                                          {"match", Part::Match},   {"tokens", Part::Tokens},
                                                          {"names", Part::Names},   {"split", Part::Split}};
    for (auto [n, p] : parts)
        if (name == n) return part = p, true;
    return false;
}

// Turns the list of matches into one requested result. With 'once' the value for the first match
// is returned directly, and otherwise the values are gathered in a row or a cell with one entry
// per match.
Value partOf(Part part, const std::string &text, const std::vector<Match> &matches, const Pattern &pattern, bool once)
{
    bool none = matches.empty();
    switch (part) {
    case Part::Start:
    case Part::End: {
        std::vector<double> at;
        // The first character is at offset 0 but has index 1, hence the + 1 for the start. The end
        // needs none: a match at offset 1 with length 1 starts and ends at index 2.
        for (const Match &m : matches) at.push_back(static_cast<double>(part == Part::Start ? m.start + 1 : m.start + m.length));
        if (once) return none ? Value() : Value::scalar(at[0]);
        // No match gives a 1x0 row here, but an empty Value with 'once'.
        return none ? Value::matrix(1, 0) : Value::row(at);
    }
    case Part::TokenExtents: {
        if (once) return none ? Value() : tokenExtents(matches[0]);
        Value c = Value::cell(Dims(1, matches.size()));
        for (size_t k = 0; k < matches.size(); ++k) c.item(k) = tokenExtents(matches[k]);
        return c;
    }
    case Part::Match: {
        std::vector<std::string> texts;
        for (const Match &m : matches) texts.push_back(text.substr(m.start, m.length));
        if (once) return none ? Value::string("") : Value::string(texts[0]);
        return rowOfTexts(texts);
    }
    case Part::Tokens: {
        // With 'once' the token texts are returned as one row, without the outer cell that holds
        // one entry per match.
        if (once) return none ? Value::cell(Dims(0, 0)) : rowOfTexts(tokenTexts(text, matches[0]));
        Value c = Value::cell(Dims(1, matches.size()));
        for (size_t k = 0; k < matches.size(); ++k) c.item(k) = rowOfTexts(tokenTexts(text, matches[k]));
        return c;
    }
    case Part::Names: return namesOf(text, matches, pattern, once);
    // The pieces are what lies between the matches, so n matches give n + 1 pieces. Splitting
    // "a,b,,c" at "," gives "a", "b", "" and "c". With 'once' the list holds one match at most, so
    // there are at most two pieces.
    case Part::Split: {
        std::vector<std::string> pieces;
        size_t from = 0;
        for (const Match &m : matches) {
            pieces.push_back(text.substr(from, m.start - from));
            from = m.start + m.length;
        }
        // The rest is added even when it is empty, so a text without any match comes back as a
        // single piece.
        pieces.push_back(text.substr(from));
        return rowOfTexts(pieces);
    }
    }
    return Value();
}

// regexp(str, expr, selectors..., 'once', 'ignorecase'): without
// selectors the results come as start, end, token extents, match, tokens,
// names, split.
Results regexpCall(Args &args, int nargout, const char *fname, bool ignoreCase)
{
    if (args.size() < 2) raise(std::string(fname) + ": not enough arguments.");
    std::string expr = argText(args, 1, fname);
    std::vector<Part> parts;
    bool once = false;
    // Options may come in any order. Selectors add up in the order given, which is also the order
    // of the results, while the last of 'ignorecase' and 'matchcase' decides.
    for (size_t k = 2; k < args.size(); ++k) {
        std::string option = argText(args, k, fname);
        Part part;
        if (option == "once") once = true;
        else if (option == "ignorecase") ignoreCase = true;
        else if (option == "matchcase") ignoreCase = false;
        else if (partNamed(option, part)) parts.push_back(part);
        else raise(std::string(fname) + ": '" + option + "' is not an option.");
    }
    if (parts.empty())
        parts = {Part::Start, Part::End, Part::TokenExtents, Part::Match, Part::Tokens, Part::Names, Part::Split};
    // Results nobody asked for are dropped before any work is done on them. At least one is kept,
    // so a call without an output still has a value.
    parts.resize(std::min<size_t>(parts.size(), std::max(nargout, 1)));
    // Compiled after the options are read, since ignoreCase must be final by then, and once for
    // the whole call, so a cell of texts shares the pattern and its stepping matcher.
    Pattern pattern = compile(expr, ignoreCase, fname);
    const Value &subject = args[0];
    Results out;
    if (subject.isCell()) {
        if (!isTextCell(subject)) raise(std::string(fname) + ": a cell to search must hold only texts.");
        // Each requested result becomes a cell of the same size as the subject. The search is
        // repeated for every requested result, so asking for several costs as many passes over the
        // texts.
        for (Part part : parts) {
            Value c = Value::cell(subject.dims());
            for (uint64_t k = 0; k < subject.numel(); ++k) {
                std::string text = subject.item(k).text();
                c.item(k) = partOf(part, text, findMatches(text, pattern, once, fname), pattern, once);
            }
            out.push_back(c);
        }
        return out;
    }
    std::string text = argText(args, 0, fname);
    // For a single text the search runs once, and its matches serve all the requested results.
    std::vector<Match> matches = findMatches(text, pattern, once, fname);
    for (Part part : parts) out.push_back(partOf(part, text, matches, pattern, once));
    return out;
}

// $0 is the whole match, $N a token, $<name> a named one, \$ a dollar.
std::string replacementFormat(const std::string &rep, const Pattern &pattern)
{
    std::string r = unescape(rep), out;
    for (size_t p = 0; p < r.size(); ++p) {
        if (r[p] == '\\' && p + 1 < r.size() && r[p + 1] == '$') {
            out += "$$";
            ++p;
        } else if (r[p] == '$' && p + 1 < r.size() && r[p + 1] == '0') {
            out += "$&";
            ++p;
        } else if (r[p] == '$' && p + 1 < r.size() && r[p + 1] == '<') {
            size_t q = r.find('>', p);
            // Without a closing '>' the name stays empty and the test below reports the error.
            std::string name = q == std::string::npos ? "" : r.substr(p + 2, q - p - 2);
            auto it = std::find(pattern.groupNames.begin(), pattern.groupNames.end(), name);
            // The empty name must be refused separately: unnamed groups are stored as "", so the
            // search could find one of them.
            if (name.empty() || it == pattern.groupNames.end()) raise("regexprep: there is no token named '" + name + "'.");
            // The position in groupNames is 0-based and group numbers start at 1. With the names
            // "" and "year", $<year> becomes $2.
            out += "$" + std::to_string(it - pattern.groupNames.begin() + 1);
            p = q;
        } else {
            // Other text passes unchanged, including $1 and the like, which the library's format
            // already understands.
            out += r[p];
        }
    }
    return out;
}

// Applies the expressions one after another, each to the text the previous one left. With
// expressions a and b and replacements b and c, "a" first becomes "b" and then "c".
std::string replaced(const std::string &text, const std::vector<std::string> &exprs, const std::vector<std::string> &reps,
                     bool once, bool ignoreCase)
{
    std::string t = text;
    for (size_t k = 0; k < exprs.size(); ++k) {
        Pattern pattern = compile(exprs[k], ignoreCase, "regexprep");
        // A single replacement is shared by all expressions; otherwise the counts must agree,
        // which regexprep checks beforehand. The format is made for each pattern because named
        // tokens resolve to that pattern's group numbers.
        std::string format = replacementFormat(reps[reps.size() == 1 ? 0 : k], pattern);
        auto flags = once ? std::regex_constants::format_first_only : std::regex_constants::format_default;
        // The matcher is chosen by the current length of t, since an earlier replacement may have
        // made the text longer or shorter than the limit.
        const std::regex &re = matcherFor(pattern, t, "regexprep");
        try {
            t = std::regex_replace(t, re, format, flags);
        } catch (const std::regex_error &e) {
            raise(std::string("regexprep: the expression could not be matched (") + e.what() + ").");
        }
    }
    return t;
}

// Lets a single text and a cell of texts be treated alike, by returning a list in both cases. k is
// the 0-based argument position and is reported 1-based in the error.
std::vector<std::string> textList(const Value &v, size_t k, const char *fname)
{
    if (v.isChar()) return {v.text()};
    if (!isTextCell(v)) raise(std::string(fname) + ": argument " + std::to_string(k + 1) + " must be text or a cell of texts.");
    std::vector<std::string> out;
    for (uint64_t j = 0; j < v.numel(); ++j) out.push_back(v.item(j).text());
    return out;
}

// regexprep(str, expr, rep [, 'once'] [, 'ignorecase']); cells of
// expressions and replacements apply in turn.
Results regexprep(Context &, Args &args, int)
{
    if (args.size() < 3) raise("regexprep: not enough arguments.");
    bool once = false, ignoreCase = false;
    for (size_t k = 3; k < args.size(); ++k) {
        std::string option = argText(args, k, "regexprep");
        // 'matchcase' is accepted but changes nothing, so it does not undo an 'ignorecase' given
        // in the same call.
        if (option == "once") once = true;
        else if (option == "ignorecase") ignoreCase = true;
        else if (option != "matchcase") raise("regexprep: '" + option + "' is not an option.");
    }
    std::vector<std::string> exprs = textList(args[1], 1, "regexprep"), reps = textList(args[2], 2, "regexprep");
    // This check is what allows `replaced` to index the replacements by expression number without
    // testing the range.
    if (reps.size() != 1 && reps.size() != exprs.size())
        raise("regexprep: give one replacement, or one for each expression.");
    if (args[0].isCell()) {
        std::vector<std::string> texts = textList(args[0], 0, "regexprep");
        // The result keeps the shape of the cell, and each text goes through the whole chain of
        // expressions on its own.
        Value c = Value::cell(args[0].dims());
        for (size_t k = 0; k < texts.size(); ++k) c.item(k) = Value::string(replaced(texts[k], exprs, reps, once, ignoreCase));
        return {c};
    }
    return {Value::string(replaced(argText(args, 0, "regexprep"), exprs, reps, once, ignoreCase))};
}

}  // namespace

void registerRegexpBuiltins()
{
    registerBuiltin("regexp", [](Context &, Args &a, int n) { return regexpCall(a, n, "regexp", false); });
    // Differs from regexp just in where ignoreCase starts, so a 'matchcase' option turns it back
    // into a search that respects case.
    registerBuiltin("regexpi", [](Context &, Args &a, int n) { return regexpCall(a, n, "regexpi", true); });
    registerBuiltin("regexprep", regexprep);
}

}  // namespace lang
