/*
 * Keeps one description per built-in name and turns them into text: a Markdown list of everything
 * registered and the answer to a help request. Describing and registering are separate steps, so
 * the list checks each side against the other. A described name that is not callable gets no row,
 * and a callable name without a description goes into a closing section.
 */
#include "builtin_reference.h"

#include <algorithm>
#include <map>

#include "builtins.h"

namespace lang {

namespace {

// The map sorts names within a family, while the vector keeps the order of the families. The
// transparent comparison lets a string_view be looked up without building a string.
struct Descriptions {
    std::map<std::string, BuiltinDescription, std::less<>> byName;
    std::vector<std::string> families;
};

Descriptions &descriptions()
{
    static Descriptions d;
    return d;
}

// A table cell: no bar or line end may break the row.
std::string cellText(const std::string &t)
{
    std::string out;
    for (char c : t) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

// Each form stands in backquotes, with an HTML line break between them, since a table row has to
// stay on one line.
std::string formsCell(const std::vector<std::string> &forms)
{
    std::string out;
    for (const std::string &f : forms) out += (out.empty() ? "" : "<br>") + ("`" + cellText(f) + "`");
    return out;
}

}  // namespace

void describeBuiltin(std::string name, BuiltinDescription description)
{
    Descriptions &d = descriptions();
    // The family is read here, before the description is moved from below.
    if (std::find(d.families.begin(), d.families.end(), description.family) == d.families.end())
        d.families.push_back(description.family);
    d.byName[std::move(name)] = std::move(description);
}

const BuiltinDescription *findBuiltinDescription(std::string_view name)
{
    auto &m = descriptions().byName;
    auto it = m.find(name);
    // The pointer outlives later additions, since map nodes stay put; describing the name again
    // changes what it points to.
    return it == m.end() ? nullptr : &it->second;
}

std::string builtinReference()
{
    const Descriptions &d = descriptions();
    std::vector<std::string> names = builtinNames();
    std::string out;
    for (const std::string &family : d.families) {
        std::string rows;
        for (const auto &[name, desc] : d.byName)
            if (desc.family == family && findBuiltin(name))
                rows += "| `" + name + "` | " + cellText(desc.line) + " | " + formsCell(desc.forms) + " |\n";
        // A family whose names are all unregistered gets no heading.
        if (rows.empty()) continue;
        out += "### " + family + "\n\n| Name | What it does | Forms |\n| --- | --- | --- |\n" + rows + "\n";
    }
    std::string undescribed;
    for (const std::string &name : names)
        if (!findBuiltinDescription(name)) undescribed += (undescribed.empty() ? "" : ", ") + ("`" + name + "`");
    if (!undescribed.empty()) out += "### Not yet described\n\n" + undescribed + "\n\n";
    return out;
}

std::string builtinHelp(std::string_view name)
{
    const BuiltinDescription *d = findBuiltinDescription(name);
    // Also the answer for a name that is not registered, as the registry is not asked here.
    if (!d) return std::string(name) + " is a built-in function.\n";
    std::string out = std::string(name) + ": " + d->line + " (" + d->family + ")\n";
    for (const std::string &f : d->forms) out += "  " + f + "\n";
    return out;
}

}  // namespace lang
