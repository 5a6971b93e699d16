// Classes of characters: isspace, isletter, isstrprop.  Only the ASCII
// classes are known; a byte past 127 (a piece of a UTF-8 character)
// belongs to none of them, whatever the system's locale says.
#include <cctype>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

using CharTest = bool (*)(int c);

bool ascii(int c) { return c >= 0 && c < 128; }

struct CharClass {
    const char *name;
    CharTest test;
};

const CharClass kClasses[] = {
    {"alpha", [](int c) { return ascii(c) && std::isalpha(c) != 0; }},
    {"digit", [](int c) { return ascii(c) && std::isdigit(c) != 0; }},
    {"alphanum", [](int c) { return ascii(c) && std::isalnum(c) != 0; }},
    {"lower", [](int c) { return ascii(c) && std::islower(c) != 0; }},
    {"upper", [](int c) { return ascii(c) && std::isupper(c) != 0; }},
    {"wspace", [](int c) { return ascii(c) && std::isspace(c) != 0; }},
    {"punct", [](int c) { return ascii(c) && std::ispunct(c) != 0; }},
    {"cntrl", [](int c) { return ascii(c) && std::iscntrl(c) != 0; }},
    {"xdigit", [](int c) { return ascii(c) && std::isxdigit(c) != 0; }},
    {"graphic", [](int c) { return ascii(c) && std::isgraph(c) != 0; }},
    {"print", [](int c) { return ascii(c) && std::isprint(c) != 0; }},
    {"ascii", ascii},
};

CharTest classNamed(const std::string &name)
{
    for (const CharClass &c : kClasses)
        if (name == c.name) return c.test;
    std::string known;
    for (const CharClass &c : kClasses) known += std::string(known.empty() ? "" : ", ") + "'" + c.name + "'";
    raise("isstrprop: '" + name + "' is not a class of characters; use one of " + known + ".");
}

// Numbers are taken as character codes; a code that is no whole number
// in 0-255 is in no class.
Value classify(const Value &v0, CharTest test, const char *fname)
{
    Value v = toFull(v0);
    if (!(v.isChar() || v.isNumeric() || v.isLogical()))
        raise(std::string(fname) + ": the argument must be text or character codes, not " + v.className() + ".");
    Value r = Value::zeros(v.dims(), ClassId::Logical);
    for (uint64_t k = 0; k < v.numel(); ++k) {
        double c = v.elementAsDouble(k);
        r.as<uint8_t>()[k] = c >= 0 && c <= 255 && c == static_cast<int>(c) && test(static_cast<int>(c));
    }
    return r;
}

// isspace and isletter answer false for every element of a non-text
// argument, as code that tests any value expects.
void textOnlyTest(const char *name, const char *className)
{
    CharTest test = classNamed(className);
    registerBuiltin(name, [name, test](Context &, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, name);
        if (!args[0].isChar()) return {Value::zeros(args[0].dims(), ClassId::Logical)};
        return {classify(args[0], test, name)};
    });
}

// isstrprop(s, class); over a cell, one logical array per item.
Results isstrprop(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "isstrprop");
    CharTest test = classNamed(argText(args, 1, "isstrprop"));
    if (!args[0].isCell()) return {classify(args[0], test, "isstrprop")};
    Value c = Value::cell(args[0].dims());
    for (uint64_t k = 0; k < c.numel(); ++k) c.item(k) = classify(args[0].item(k), test, "isstrprop");
    return {c};
}

}  // namespace

void registerCharBuiltins()
{
    textOnlyTest("isspace", "wspace");
    textOnlyTest("isletter", "alpha");
    registerBuiltin("isstrprop", isstrprop);
}

}  // namespace lang
