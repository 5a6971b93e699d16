#include "figure_builtins.h"

#include <cmath>
#include <string>
#include <vector>

#include "figure_model.h"
#include "figure_render.h"
#include "png_writer.h"
#include "runtime/lang/builtins.h"

namespace figure {
namespace {

using lang::Value;
using Args = std::vector<Value>;
using Results = std::vector<Value>;

bool isData(const Value &v)
{
    return (v.isNumeric() || v.isLogical()) && !v.isSparse();
}

std::vector<double> column(const Value &v, uint64_t first, uint64_t count)
{
    std::vector<double> out(count);
    for (uint64_t k = 0; k < count; ++k)
        out[k] = v.elementAsDouble(first + k);
    return out;
}

std::vector<double> indices(uint64_t n)
{
    std::vector<double> out(n);
    for (uint64_t k = 0; k < n; ++k)
        out[k] = static_cast<double>(k + 1);
    return out;
}

// A vector stands for one line; a matrix for one line per column.
std::vector<std::vector<double>> series(const Value &v)
{
    std::vector<std::vector<double>> out;
    if (v.isVector() || v.isEmpty()) {
        out.push_back(column(v, 0, v.numel()));
        return out;
    }
    for (uint64_t j = 0; j < v.cols(); ++j)
        out.push_back(column(v, j * v.rows(), v.rows()));
    return out;
}

void addSeries(Axes &axes, const Value *x, const Value &y, const LineStyle &style)
{
    const auto ys = series(y);
    const auto xs = x ? series(*x) : std::vector<std::vector<double>>{};
    for (size_t k = 0; k < ys.size(); ++k) {
        std::vector<double> xv = xs.empty() ? indices(ys[k].size()) : xs[xs.size() == 1 ? 0 : k];
        if (xv.size() != ys[k].size())
            lang::raise("plot: vectors must be the same length");
        addLine(axes, std::move(xv), ys[k], style);
    }
}

void checkSameShape(const Value &x, const Value &y)
{
    const bool xVector = x.isVector() || x.isEmpty(), yVector = y.isVector() || y.isEmpty();
    const bool fits = xVector && yVector ? x.numel() == y.numel()
                      : xVector          ? x.numel() == y.rows()
                                         : !yVector && x.rows() == y.rows() && x.cols() == y.cols();
    if (!fits)
        lang::raise("plot: vectors must be the same length");
}

Results plotFn(lang::Context &, Args &args, int)
{
    if (args.empty())
        lang::raise("plot: not enough input arguments");
    // The arguments are read in full before the axes change, so a bad call leaves the figure as it was.
    struct Group {
        const Value *x;
        const Value *y;
        LineStyle style;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < args.size();) {
        if (!isData(args[i]))
            lang::raise("plot: data must be numeric");
        Group g{nullptr, &args[i], {}};
        ++i;
        if (i < args.size() && isData(args[i])) {
            g.x = g.y;
            g.y = &args[i++];
            checkSameShape(*g.x, *g.y);
        }
        if (i < args.size() && args[i].isChar()) {
            auto style = parseLineStyle(args[i].text());
            if (!style)
                lang::raise("plot: invalid line style '" + args[i].text() + "'");
            g.style = *style;
            ++i;
        }
        groups.push_back(g);
    }
    Figure &f = figures().current();
    Axes staged = f.axes;
    if (!staged.hold)
        clearAxes(staged);
    for (const Group &g : groups)
        addSeries(staged, g.x, *g.y, g.style);
    f.axes = std::move(staged);
    refresh(f);
    return {};
}

// 'on', 'off' or nothing (which flips the setting).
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

Results holdFn(lang::Context &, Args &args, int)
{
    Figure &f = figures().current();
    f.axes.hold = onOff(args, f.axes.hold, "hold");
    return {};
}

Results gridFn(lang::Context &, Args &args, int)
{
    Figure &f = figures().current();
    f.axes.grid = onOff(args, f.axes.grid, "grid");
    refresh(f);
    return {};
}

template <std::string Axes::*Label> Results labelFn(const char *fname, Args &args)
{
    lang::checkArgCount(args, 1, 1, fname);
    Figure &f = figures().current();
    f.axes.*Label = lang::argText(args, 0, fname);
    refresh(f);
    return {};
}

// A figure number from a number or from command-syntax text.
int figureNumber(const Value &v, const char *fname)
{
    double n = 0;
    if (v.isChar()) {
        const std::string t = v.text();
        char *end = nullptr;
        n = std::strtod(t.c_str(), &end);
        if (t.empty() || *end)
            n = 0;
    } else if ((v.isNumeric() || v.isLogical()) && v.isScalar() && !v.isSparse()) {
        n = v.scalarValue();
    }
    if (!(n >= 1 && n <= 1e9 && n == std::floor(n)))
        lang::raise(std::string(fname) + ": figure number must be a positive integer");
    return static_cast<int>(n);
}

Results figureFn(lang::Context &, Args &args, int nargout)
{
    lang::checkArgCount(args, 0, 1, "figure");
    Figure &f = args.empty() ? figures().create() : figures().select(figureNumber(args[0], "figure"));
    if (nargout > 0)
        return {Value::scalar(f.number)};
    return {};
}

Results gcfFn(lang::Context &, Args &args, int)
{
    lang::checkArgCount(args, 0, 0, "gcf");
    return {Value::scalar(figures().current().number)};
}

Results clfFn(lang::Context &, Args &args, int)
{
    lang::checkArgCount(args, 0, 0, "clf");
    Figure &f = figures().current();
    f.axes = Axes{};
    refresh(f);
    return {};
}

Results closeFn(lang::Context &, Args &args, int)
{
    lang::checkArgCount(args, 0, 1, "close");
    if (args.empty()) {
        figures().closeCurrent();
    } else if (args[0].isChar() && args[0].text() == "all") {
        figures().closeAll();
    } else if (!figures().close(figureNumber(args[0], "close"))) {
        lang::raise("close: no figure " + std::to_string(figureNumber(args[0], "close")));
    }
    return {};
}

std::wstring widePath(const std::string &bytes)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring path(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), path.data(), n);
    return path;
}

// The session's current folder decides where a relative file goes.
std::string resolvePath(lang::Context &ctx, std::string file)
{
    const bool absolute = (file.size() > 1 && file[1] == ':') || file.starts_with("\\") ||
                          file.starts_with("/");
    const size_t name = file.find_last_of("\\/");
    if (file.find('.', name == std::string::npos ? 0 : name + 1) == std::string::npos)
        file += ".png";
    if (absolute)
        return file;
    const auto folder = ctx.callFunction("pwd", {}, 1);
    if (folder.empty() || !folder[0].isChar())
        return file;
    return folder[0].text() + "\\" + file;
}

void savePicture(lang::Context &ctx, Figure &f, const std::string &file, const char *fname)
{
    const std::string path = resolvePath(ctx, file);
    auto picture = renderFigure(f);
    std::string error = "cannot draw the figure";
    if (!picture || !writePng(*picture, widePath(path), error))
        lang::raise(std::string(fname) + ": cannot write '" + path + "': " + error);
}

Results printFn(lang::Context &ctx, Args &args, int)
{
    std::string file;
    Figure *target = nullptr;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string a = lang::argText(args, k, "print");
        if (a.starts_with("-d")) {
            if (a != "-dpng")
                lang::raise("print: unsupported device '" + a.substr(2) + "'; use -dpng");
        } else if (a.starts_with("-f")) {
            target = figures().find(figureNumber(Value::string(a.substr(2)), "print"));
            if (!target)
                lang::raise("print: no such figure");
        } else if (a.starts_with("-r")) {
            continue;
        } else if (a.starts_with("-")) {
            lang::raise("print: unknown option '" + a + "'");
        } else {
            file = a;
        }
    }
    if (file.empty())
        lang::raise("print: a file name is required");
    savePicture(ctx, target ? *target : figures().current(), file, "print");
    return {};
}

Results saveasFn(lang::Context &ctx, Args &args, int)
{
    lang::checkArgCount(args, 2, 3, "saveas");
    Figure *f = figures().find(figureNumber(args[0], "saveas"));
    if (!f)
        lang::raise("saveas: no such figure");
    const std::string file = lang::argText(args, 1, "saveas");
    if (args.size() == 3 && lang::argText(args, 2, "saveas") != "png")
        lang::raise("saveas: unsupported format '" + lang::argText(args, 2, "saveas") + "'; use png");
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos && file.find_first_of("\\/", dot) == std::string::npos &&
        _stricmp(file.c_str() + dot, ".png") != 0)
        lang::raise("saveas: unsupported format '" + file.substr(dot + 1) + "'; use png");
    savePicture(ctx, *f, file, "saveas");
    return {};
}

}  // namespace
}  // namespace figure

void registerFigureBuiltins()
{
    using namespace figure;
    using lang::CommandSyntax;
    lang::registerBuiltin("plot", plotFn);
    lang::registerBuiltin("figure", figureFn, CommandSyntax::Allowed);
    lang::registerBuiltin("hold", holdFn, CommandSyntax::Allowed);
    lang::registerBuiltin("grid", gridFn, CommandSyntax::Allowed);
    lang::registerBuiltin("title", [](lang::Context &, Args &a, int) { return labelFn<&Axes::title>("title", a); });
    lang::registerBuiltin("xlabel", [](lang::Context &, Args &a, int) { return labelFn<&Axes::xlabel>("xlabel", a); });
    lang::registerBuiltin("ylabel", [](lang::Context &, Args &a, int) { return labelFn<&Axes::ylabel>("ylabel", a); });
    lang::registerBuiltin("clf", clfFn, CommandSyntax::Allowed);
    lang::registerBuiltin("close", closeFn, CommandSyntax::Allowed);
    lang::registerBuiltin("gcf", gcfFn);
    lang::registerBuiltin("print", printFn, CommandSyntax::Allowed);
    lang::registerBuiltin("saveas", saveasFn);
}
