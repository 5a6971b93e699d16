// save and load: the workspace to a data file of this program and back
// (data_file.h), and a numeric matrix as text with -ascii.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "data_file.h"
#include "interpreter.h"
#include "names.h"
#include "number_text.h"
#include "paths.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Moves named values between the workspace and a file. The words of a command are first parsed
// into a Request, which settles the file, the names and the options. Saving then gathers
// variables, or the fields of one struct, and writes them as number text or as a data file.
// Loading works out which of these two forms the file has, then sets variables or returns the
// result. Both directions filter by name through the same function, and both finish reading and
// filtering before they write the file or set a variable.
constexpr const char *kDefaultFile = "tarvek.tkd";

// The words of a save or load command: options, the file, then names.
struct Request {
    std::string file;
    std::vector<std::string> names;
    std::vector<std::string> options;
    // Stays empty without -struct; workspaceValues tests this field, not the option list, to
    // choose between fields and variables.
    std::string structName;  // save -struct S
    bool has(const char *option) const { return std::find(options.begin(), options.end(), option) != options.end(); }
};

// Options may stand anywhere. Of the other words the first is the file and the rest are names, so
// "out x -append y" gives the file out and the names x and y.
Request parseRequest(const Args &args, const char *fname, std::initializer_list<const char *> known)
{
    Request r;
    for (size_t k = 0; k < args.size(); ++k) {
        std::string word = argText(args, k, fname);
        if (!word.empty() && word[0] == '-') {
            // The whole word must match, case included: neither "-App" nor "-APPEND" passes for
            // "-append".
            if (std::find_if(known.begin(), known.end(), [&](const char *o) { return word == o; }) == known.end())
                raise(std::string(fname) + ": '" + word + "' is not an option.");
            r.options.push_back(word);
            if (word == "-struct") {
                if (k + 1 >= args.size()) raise(std::string(fname) + ": -struct needs the name of a struct.");
                // Stepping k here consumes the struct's name, which would otherwise be taken for
                // the file or for a field name on the next turn.
                r.structName = argText(args, ++k, fname);
            }
        } else if (r.file.empty()) {
            r.file = argPath(args, k, fname);
        } else {
            r.names.push_back(word);
        }
    }
    return r;
}

// Whatever follows the last dot counts, so "results.v2" has an extension and gets no other one
// added.
bool hasExtension(const std::string &file) { return !std::filesystem::path(file).extension().empty(); }

// The values that the names pick out, in the order given; every name must
// pick at least one.
std::vector<NamedValue> pick(const std::vector<NamedValue> &all, const std::vector<std::string> &names,
                             const std::string &whereMissing, const char *fname)
{
    if (names.empty()) return all;
    std::vector<NamedValue> chosen;
    for (const std::string &name : names) {
        size_t before = chosen.size();
        // A value that an earlier name already chose is passed over, so overlapping names do not
        // put it in the list twice.
        for (const NamedValue &nv : all)
            if (matchesPattern(nv.name, name) &&
                std::none_of(chosen.begin(), chosen.end(), [&](const NamedValue &c) { return c.name == nv.name; }))
                chosen.push_back(nv);
        if (chosen.size() == before) raise(std::string(fname) + ": " + whereMissing + " no variable '" + name + "'.");
    }
    return chosen;
}

std::vector<NamedValue> workspaceValues(Interpreter &in, const Request &r)
{
    std::vector<NamedValue> all;
    if (!r.structName.empty()) {
        const Value *s = in.findVariable(r.structName);
        // The null test must come first. The size must be 1 because the fields are read from
        // element 0 alone.
        if (!s || !s->isStruct() || s->numel() != 1) raise("save: -struct needs the name of a 1x1 struct, and '" + r.structName + "' is not one.");
        for (size_t f = 0; f < s->fieldNames().size(); ++f) all.push_back({s->fieldNames()[f], s->field(0, static_cast<int>(f))});
        // With -struct the names select fields: "save f -struct S a" writes only the field a of S.
        return pick(all, r.names, "the struct '" + r.structName + "' has", "save");
    }
    for (const std::string &name : in.variableNames()) all.push_back({name, *in.findVariable(name)});
    return pick(all, r.names, "there is", "save");
}

// Each matrix after the other, eight significant digits (-double: sixteen),
// spaces between them (-tabs: tabs).
std::string asciiText(const std::vector<NamedValue> &values, const Request &r)
{
    bool tabs = r.has("-tabs");
    // Without tabs the width pads the columns into line: 1/3 becomes 3.3333333e-01, 13 characters,
    // with two spaces before it to make 15.
    std::string format = r.has("-double") ? (tabs ? "%.16e" : "%24.16e") : (tabs ? "%.7e" : "%15.7e");
    std::string text;
    for (const NamedValue &nv : values) {
        // Sparse values are filled out and text becomes its character codes before the class test,
        // so 'Hi' is written as 72 and 105.
        Value v = toFull(nv.value);
        if (v.isChar()) v = convertClass(v, ClassId::Double);
        if (v.isCell() || v.isStruct()) raise("save: -ascii writes numbers only, and '" + nv.name + "' is a " + v.className() + ".");
        text += gridText(v, tabs ? "\t" : " ", format, 0, "save");
    }
    return text;
}

// save [FILE] [NAMES...] [-append] [-struct S [FIELDS...]] [-ascii [-double] [-tabs]]
Results save(Context &ctx, Args &args, int)
{
    Request r = parseRequest(args, "save", {"-append", "-ascii", "-double", "-tabs", "-struct", "-mat"});
    Interpreter &in = ctx.interpreter();
    if (r.file.empty()) r.file = kDefaultFile;
    bool ascii = r.has("-ascii");
    if (!ascii && !hasExtension(r.file)) r.file += kDataFileExtension;
    std::vector<NamedValue> values = workspaceValues(in, r);
    if (ascii) {
        // The text is complete before the file is touched, so a cell among the values raises its
        // error with the old file intact.
        writeWholeFile(r.file, asciiText(values, r), r.has("-append"), "save");
        return {};
    }
    std::error_code ec;
    // With no file there yet, -append acts as a plain save. The error_code form gives false
    // instead of throwing.
    if (r.has("-append") && std::filesystem::exists(r.file, ec)) {
        std::vector<NamedValue> kept = readDataFile(r.file, "save");
        // A name already in the file keeps its place and takes the new value; new names go to the
        // end. A file with a and b, appended with b and c, holds a, the new b, then c.
        for (NamedValue &nv : values) {
            auto same = std::find_if(kept.begin(), kept.end(), [&](const NamedValue &k) { return k.name == nv.name; });
            if (same != kept.end()) same->value = std::move(nv.value);
            else kept.push_back(std::move(nv));
        }
        values = std::move(kept);
    }
    writeDataFile(r.file, values, "save");
    return {};
}

// A variable name made of a file's name: letters, digits and '_'.
std::string nameFromFile(const std::string &file)
{
    // The folder and the last extension go: "runs/2024-05.run.txt" leaves "2024-05.run", which
    // becomes "X2024_05_run".
    std::string stem = std::filesystem::path(file).stem().string(), name;
    for (char c : stem) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) name = "X" + name;
    // The cut comes after the X is added, so the prefix counts towards the limit.
    return name.substr(0, kMaxNameLength);
}

Value loadText(const std::string &file)
{
    GridReading how;
    how.percentComments = true;
    try {
        return readGrid(readWholeFile(file, "load"), how, "load");
    } catch (const Error &e) {
        std::string why = e.what();
        // Only complaints about a field are reworded; other errors, such as those from reading the
        // file, pass on unchanged.
        if (why.rfind("load: the field", 0) != 0) throw;
        raise("load: the file '" + file + "' is neither a data file of this program nor a text file of numbers (" +
              why.substr(6, why.size() - 7) + ").");
    }
}

// load [FILE] [NAMES...] [-ascii | -mat]; S = load(...) gives a struct
// of the values instead of setting variables (or the matrix of a text file).
Results load(Context &ctx, Args &args, int nargout)
{
    Request r = parseRequest(args, "load", {"-ascii", "-mat"});
    Interpreter &in = ctx.interpreter();
    if (r.file.empty()) r.file = kDefaultFile;
    std::error_code ec;
    // A file with exactly the given name comes first; the extension is tried only when there is
    // none.
    if (!hasExtension(r.file) && !std::filesystem::exists(r.file, ec)) r.file += kDataFileExtension;
    if (!std::filesystem::exists(r.file, ec)) raise("load: there is no file '" + r.file + "'.");
    // -ascii decides before -mat. With neither, the content is looked at only if the extension is
    // not the one for data files.
    bool asText = r.has("-ascii") ||
                  (!r.has("-mat") && std::filesystem::path(r.file).extension() != kDataFileExtension && !isDataFile(r.file));
    if (asText) {
        if (!r.names.empty()) raise("load: a text file holds one matrix; no variable names can be picked from it.");
        Value m = loadText(r.file);
        if (nargout > 0) return {m};
        in.setVariable(nameFromFile(r.file), std::move(m));
        return {};
    }
    // A name that picks nothing raises here, before the first variable is set, so the workspace
    // stays as it was.
    std::vector<NamedValue> values = pick(readDataFile(r.file, "load"), r.names, "the file '" + r.file + "' holds", "load");
    if (nargout > 0) {
        std::vector<std::string> fields;
        for (const NamedValue &nv : values) fields.push_back(nv.name);
        Value s = Value::structArray(Dims(1, 1), fields);
        // Field f belongs to value f because the field names were collected in the order of the
        // values.
        for (size_t f = 0; f < values.size(); ++f) s.field(0, static_cast<int>(f)) = std::move(values[f].value);
        return {s};
    }
    for (NamedValue &nv : values) in.setVariable(nv.name, std::move(nv.value));
    return {};
}

}  // namespace

void registerSaveLoadBuiltins()
{
    registerBuiltin("save", save, CommandSyntax::Allowed);
    registerBuiltin("load", load, CommandSyntax::Allowed);
}

}  // namespace lang
