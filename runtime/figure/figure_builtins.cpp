/*
 * Implements the plotting commands and registers them with the language. A command that adds data
 * first reads and checks its arguments, then works on a copy of the current axes from stagedAxes,
 * adds its lines and applies the name-value pairs. Only then is the copy moved into the figure and
 * refresh called, so an error raised on the way leaves the shown axes alone. Commands such as grid
 * and title change the current axes directly, once their arguments have been read.
 */
#include "figure_builtins.h"

#include <cmath>
#include <string>
#include <vector>

#include "axes_commands.h"
#include "command_args.h"
#include "figure_model.h"
#include "figure_output.h"
#include "graphics_properties.h"
#include "runtime/lang/builtins.h"

namespace figure {
namespace {

using lang::Value;

// Copies count elements starting at the linear index first, counted from zero.
std::vector<double> column(const Value &v, uint64_t first, uint64_t count)
{
    std::vector<double> out(count);
    for (uint64_t k = 0; k < count; ++k)
        out[k] = v.elementAsDouble(first + k);
    return out;
}

// The x values used when a call gives only y: 1, 2, up to n, and nothing for n = 0.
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
    // An empty value still gives one series, with no points, so the call adds a line and has a
    // handle to return.
    if (v.isVector() || v.isEmpty()) {
        out.push_back(column(v, 0, v.numel()));
        return out;
    }
    // Elements are numbered down the columns, so column j starts at j * rows: in a 3-by-2 matrix
    // the two series start at elements 0 and 3.
    for (uint64_t j = 0; j < v.cols(); ++j)
        out.push_back(column(v, j * v.rows(), v.rows()));
    return out;
}

void checkSameShape(const Value &x, const Value &y, const char *fname)
{
    const bool xVector = x.isVector() || x.isEmpty(), yVector = y.isVector() || y.isEmpty();
    // Two vectors need only equal counts, so a row fits a column. A vector x fits a matrix y when
    // it has one value per row: 3 values suit a 3-by-2 y. A matrix x needs a y of exactly its own
    // shape and is refused with a vector y.
    const bool fits = xVector && yVector ? x.numel() == y.numel()
                      : xVector          ? x.numel() == y.rows()
                                         : !yVector && x.rows() == y.rows() && x.cols() == y.cols();
    if (!fits)
        lang::raise(std::string(fname) + ": vectors must be the same length");
}

// One x, y and style group of a plot call.
struct Group {
    // Null when the call gave only y. Both pointers lead into the argument list, which must
    // outlive the group.
    const Value *x;
    const Value *y;
    LineStyle style;
};

// Name-value pairs that follow the data, checked on a scratch line.
std::vector<std::pair<std::string, const Value *>> propertyPairs(const Args &args, size_t from, const char *fname)
{
    std::vector<std::pair<std::string, const Value *>> pairs;
    // Names and values alternate, so i stands on a name each time; the test for a missing value
    // comes before &args[i + 1] is taken.
    for (size_t i = from; i < args.size(); i += 2) {
        if (!args[i].isChar() || !isLineProperty(args[i].text()))
            lang::raise(std::string(fname) + ": expected a property name, such as 'LineWidth', where '" +
                        (args[i].isChar() ? args[i].text() : std::string("a number")) + "' stands");
        if (i + 1 >= args.size())
            lang::raise(std::string(fname) + ": property '" + args[i].text() + "' has no value");
        pairs.push_back({args[i].text(), &args[i + 1]});
    }
    // Setting the pairs on a throwaway line makes a bad value raise here, before the caller has
    // touched any axes.
    Line scratch;
    for (const auto &[name, value] : pairs)
        setLineProperty(scratch, name, *value, fname);
    return pairs;
}

// Reads groups of data and style up to the first property name.
size_t readGroups(const Args &args, std::vector<Group> &groups, const char *fname)
{
    size_t i = 0;
    while (i < args.size()) {
        // A property name ends the data only after at least one group; as the first argument it
        // falls through to the error that data must be numeric.
        if (args[i].isChar() && isLineProperty(args[i].text()) && !groups.empty())
            break;
        if (!isData(args[i]))
            lang::raise(std::string(fname) + ": data must be numeric");
        // The first data argument is taken as y until a second one follows and turns it into x. In
        // plot(x, y, style, y2, 'LineWidth', 2) the groups are (x, y, style) and (y2), and the
        // result is 4, the index of 'LineWidth'.
        Group g{nullptr, &args[i], {}};
        ++i;
        if (i < args.size() && isData(args[i])) {
            g.x = g.y;
            g.y = &args[i++];
            checkSameShape(*g.x, *g.y, fname);
        }
        // A text that is no property name must be a style, so a misspelt property name right after
        // data is reported as an invalid line style.
        if (i < args.size() && args[i].isChar() && !isLineProperty(args[i].text())) {
            auto style = parseLineStyle(args[i].text());
            if (!style)
                lang::raise(std::string(fname) + ": invalid line style '" + args[i].text() + "'");
            g.style = *style;
            ++i;
        }
        groups.push_back(g);
    }
    return i;
}

// The axes a plotting command draws into: afresh unless hold is on.
Axes stagedAxes(Figure &f)
{
    // This is a copy; nothing shows in the figure until the caller moves it back.
    Axes staged = f.axes();
    if (!staged.hold)
        clearAxes(staged);
    return staged;
}

Results handlesOf(const Axes &a, size_t firstNew, int nargout)
{
    if (nargout <= 0)
        return {};
    // One row per line added by this call, oldest first; lines kept by hold lie before firstNew
    // and are left out.
    Value h = Value::matrix(a.lines.size() - firstNew, 1);
    for (size_t k = firstNew; k < a.lines.size(); ++k)
        h.re()[k - firstNew] = a.lines[k].handle;
    return {h};
}

// plot and its kin: the series of each group, then the pairs on every new line.
Results lineSeries(Args &args, int nargout, const char *fname, SeriesKind kind, bool logX, bool logY)
{
    if (args.empty())
        lang::raise(std::string(fname) + ": not enough input arguments");
    // The arguments are read in full before the axes change, so a bad call leaves the figure as it was.
    std::vector<Group> groups;
    const size_t pairsFrom = readGroups(args, groups, fname);
    const auto pairs = propertyPairs(args, pairsFrom, fname);
    Figure &f = figures().current();
    Axes staged = stagedAxes(f);
    // Taken after stagedAxes, which may have cleared the lines, so that it marks where this call's
    // own lines begin.
    const size_t firstNew = staged.lines.size();
    for (const Group &g : groups) {
        const auto ys = series(*g.y);
        const auto xs = g.x ? series(*g.x) : std::vector<std::vector<double>>{};
        for (size_t k = 0; k < ys.size(); ++k) {
            // Without x the points are numbered; a single x series serves each column of y, and
            // otherwise column k of x goes with column k of y. checkSameShape has already made the
            // lengths agree.
            std::vector<double> xv = xs.empty() ? indices(ys[k].size()) : xs[xs.size() == 1 ? 0 : k];
            addLine(staged, std::move(xv), ys[k], g.style).kind = kind;
        }
    }
    // Runs after all groups are in, so one 'LineWidth' reaches the lines of each group and is
    // applied on top of their style texts.
    for (size_t k = firstNew; k < staged.lines.size(); ++k)
        for (const auto &[name, value] : pairs)
            setLineProperty(staged.lines[k], name, *value, fname);
    // A scale is only switched on here: plot drawn over a held semilogy passes false and leaves
    // the y axis logarithmic.
    staged.x.log = staged.x.log || logX;
    staged.y.log = staged.y.log || logY;
    f.axes() = std::move(staged);
    refresh(f);
    // Reads the handles from the figure because staged has been moved from.
    return handlesOf(f.axes(), firstNew, nargout);
}

// bar(y), bar(x, y), then a width, a colour letter and pairs, in that order.
Results barFn(lang::Context &, Args &args, int nargout)
{
    if (args.empty() || !isData(args[0]))
        lang::raise("bar: data must be numeric");
    size_t i = 1;
    const Value *x = nullptr, *y = &args[0];
    // Being scalar or not decides the meaning of the second number: bar(y, 0.5) sets a width,
    // while bar([1 2 3], [4 5 6]) gives x and y.
    if (i < args.size() && isData(args[i]) && !args[i].isScalar()) {
        x = y;
        y = &args[i++];
        checkSameShape(*x, *y, "bar");
    }
    if (!(y->isVector() || y->isEmpty()))
        lang::raise("bar: data must be a vector");
    double width = 0.8;
    if (i < args.size() && isData(args[i])) {
        width = args[i++].scalarValue();
        // The negated test also turns away NaN.
        if (!(width > 0 && width <= 1))
            lang::raise("bar: the width must lie in (0, 1]");
    }
    LineStyle style;
    if (i < args.size() && args[i].isChar() && !isLineProperty(args[i].text())) {
        const auto s = parseLineStyle(args[i].text());
        // The style parser is reused for the colour, so a text that names a marker, or no colour
        // at all, is refused.
        if (!s || !s->color || s->marker)
            lang::raise("bar: invalid colour '" + args[i].text() + "'");
        style.color = s->color;
        ++i;
    }
    const auto pairs = propertyPairs(args, i, "bar");
    Figure &f = figures().current();
    Axes staged = stagedAxes(f);
    const size_t firstNew = staged.lines.size();
    const auto yv = numbers(*y);
    Line &bars = addLine(staged, x ? numbers(*x) : indices(yv.size()), yv, style);
    bars.kind = SeriesKind::Bar;
    bars.barWidth = width;
    for (const auto &[name, value] : pairs)
        setLineProperty(bars, name, *value, "bar");
    f.axes() = std::move(staged);
    refresh(f);
    return handlesOf(f.axes(), firstNew, nargout);
}

// histogram(x), histogram(x, nbins), histogram(x, edges), then pairs as
// for bar: the counts histcounts gives, drawn as touching bars over the
// middles of the bins.
Results histogramFn(lang::Context &ctx, Args &args, int nargout)
{
    if (args.empty() || !isData(args[0]))
        lang::raise("histogram: data must be numeric");
    size_t i = 1;
    // Only the data and the optional bins are passed on; the pairs that follow are for the bars.
    Args countArgs{args[0]};
    if (i < args.size() && isData(args[i]))
        countArgs.push_back(args[i++]);
    const auto pairs = propertyPairs(args, i, "histogram");
    // Looked up by name at each call, so the order in which the two commands are registered does
    // not matter.
    const lang::BuiltinEntry *histcounts = lang::findBuiltin("histcounts");
    if (!histcounts)
        lang::raise("histogram: histcounts is not registered in this session");
    Results counted;
    try {
        // Two outputs are asked for: the counts and the bin edges, both read below.
        counted = histcounts->fn(ctx, countArgs, 2);
    } catch (const lang::Error &e) {
        // Its errors speak of the arguments histogram was given: say so in its name.
        std::string message = e.what();
        // The prefix is 12 characters long with its colon and space; the error keeps its
        // identifier and only the wording changes.
        if (message.rfind("histcounts: ", 0) == 0)
            message.erase(0, 12);
        throw lang::Error(e.identifier(), "histogram: " + message);
    }
    const auto counts = numbers(counted[0]), edges = numbers(counted[1]);
    std::vector<double> middles;
    // Edges 0, 2, 4 give middles 1 and 3, one fewer than the edges. Comparing k + 1 rather than
    // size() - 1 keeps an empty list from wrapping round.
    for (size_t k = 0; k + 1 < edges.size(); ++k)
        middles.push_back((edges[k] + edges[k + 1]) / 2);
    Figure &f = figures().current();
    Axes staged = stagedAxes(f);
    const size_t firstNew = staged.lines.size();
    Line &bars = addLine(staged, middles, counts, LineStyle());
    bars.kind = SeriesKind::Bar;
    // A full width leaves no gap between neighbouring bars.
    bars.barWidth = 1;
    for (const auto &[name, value] : pairs)
        setLineProperty(bars, name, *value, "histogram");
    f.axes() = std::move(staged);
    refresh(f);
    return handlesOf(f.axes(), firstNew, nargout);
}

// scatter(x, y), then a size (points squared), a colour, 'filled' and a marker, in any order.
Results scatterFn(lang::Context &, Args &args, int nargout)
{
    if (args.size() < 2 || !isData(args[0]) || !isData(args[1]))
        lang::raise("scatter: x and y must be numeric");
    // Only the counts are compared, so a row and a column of equal length go together.
    if (args[0].numel() != args[1].numel())
        lang::raise("scatter: vectors must be the same length");
    LineStyle style;
    // No line pattern, so the points are not joined; circles are the default marker.
    style.pattern = LinePattern::None;
    style.marker = 'o';
    double area = 36;
    bool filled = false;
    std::optional<COLORREF> color;
    size_t i = 2;
    for (; i < args.size(); ++i) {
        const Value &a = args[i];
        // A single number is a size only as the third argument; in a later place it ends in the
        // unexpected argument error.
        if (isData(a) && a.numel() == 1 && !color && i == 2) {
            if (!(a.scalarValue() > 0))
                lang::raise("scatter: the size must be positive");
            area = a.scalarValue();
        } else if (isData(a) && a.numel() == 3) {
            // Three numbers are a colour wherever they stand, even in the place of the size.
            color = colorValue(a, "scatter");
        } else if (isData(a) && a.isEmpty()) {
            // An empty value holds the place of the size, as in scatter(x, y, [], 'filled'), and
            // the default area stays.
            continue;
        } else if (a.isChar() && lowered(a.text()) == "filled") {
            filled = true;
        } else if (a.isChar() && isLineProperty(a.text())) {
            break;
        } else if (a.isChar() && a.text().size() == 1 && parseLineStyle(a.text()) && parseLineStyle(a.text())->marker) {
            // One letter is tried as a marker first; what is not a marker goes on to the next
            // branch as a colour. Property names were caught above, so they are not mistaken for
            // colours.
            style.marker = a.text()[0];
        } else if (a.isChar()) {
            color = colorValue(a, "scatter");
        } else {
            lang::raise("scatter: unexpected argument " + std::to_string(i + 1));
        }
    }
    const auto pairs = propertyPairs(args, i, "scatter");
    style.color = color;
    Figure &f = figures().current();
    Axes staged = stagedAxes(f);
    const size_t firstNew = staged.lines.size();
    Line &points = addLine(staged, numbers(args[0]), numbers(args[1]), style);
    // The size is given as an area and the line wants a length: the default 36 becomes a marker
    // size of 6.
    points.markerSize = std::sqrt(area);
    // Read from the line after addLine rather than from the optional colour, which is empty when
    // the call named none.
    if (filled)
        points.markerFace = points.color;
    for (const auto &[name, value] : pairs)
        setLineProperty(points, name, *value, "scatter");
    f.axes() = std::move(staged);
    refresh(f);
    return handlesOf(f.axes(), firstNew, nargout);
}

Results holdFn(lang::Context &, Args &args, int)
{
    Figure &f = figures().current();
    // There is no refresh here: hold is consulted by stagedAxes when the next data command runs.
    f.axes().hold = onOff(args, f.axes().hold, "hold");
    return {};
}

Results gridFn(lang::Context &, Args &args, int)
{
    Figure &f = figures().current();
    f.axes().grid = onOff(args, f.axes().grid, "grid");
    refresh(f);
    return {};
}

// title, xlabel, ylabel: the text, then 'Interpreter', 'tex' or 'none'.
template <Label Axes::*Field> Results labelFn(const char *fname, Args &args)
{
    if (args.size() != 1 && args.size() != 3)
        lang::raise(std::string(fname) + ": expected the text, optionally followed by 'Interpreter', 'tex' or 'none'");
    // The label is complete, interpreter included, before the figure is looked up, so a wrong word
    // leaves the old text in place.
    Label label{lang::argText(args, 0, fname)};
    if (args.size() == 3)
        label.tex = interpreterIsTex(args, 2, fname);
    Figure &f = figures().current();
    f.axes().*Field = std::move(label);
    refresh(f);
    return {};
}

Results figureFn(lang::Context &, Args &args, int nargout)
{
    lang::checkArgCount(args, 0, 1, "figure");
    // Without an argument a new figure is made; with one, the number may also come as text, as in
    // the command form figure 3.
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

Results gcaFn(lang::Context &, Args &args, int)
{
    lang::checkArgCount(args, 0, 0, "gca");
    return {Value::scalar(figures().current().axes().handle)};
}

Results clfFn(lang::Context &, Args &args, int)
{
    lang::checkArgCount(args, 0, 0, "clf");
    Figure &f = figures().current();
    // One default Axes replaces all subplots, so hold, grid and labels go back to their defaults
    // along with the lines.
    f.subplots.assign(1, Axes{});
    // The old index could point past the single axes that remain.
    f.currentAxes = 0;
    refresh(f);
    return {};
}

Results closeFn(lang::Context &, Args &args, int)
{
    lang::checkArgCount(args, 0, 1, "close");
    if (args.empty()) {
        figures().closeCurrent();
    } else if (args[0].isChar() && args[0].text() == "all") {
        // Only this exact lower-case word closes them all; any other text has to read as a figure
        // number, so close 3 works as a command.
        figures().closeAll();
    } else if (!figures().close(figureNumber(args[0], "close"))) {
        lang::raise("close: no figure " + std::to_string(figureNumber(args[0], "close")));
    }
    return {};
}

}  // namespace
}  // namespace figure

void registerFigureBuiltins()
{
    using namespace figure;
    using lang::CommandSyntax;
    // The six line commands share lineSeries and differ in the name used in messages, the series
    // kind and the two flags for a logarithmic x and y.
    lang::registerBuiltin("plot", [](lang::Context &, Args &a, int n) { return lineSeries(a, n, "plot", SeriesKind::Line, false, false); });
    lang::registerBuiltin("semilogx", [](lang::Context &, Args &a, int n) { return lineSeries(a, n, "semilogx", SeriesKind::Line, true, false); });
    lang::registerBuiltin("semilogy", [](lang::Context &, Args &a, int n) { return lineSeries(a, n, "semilogy", SeriesKind::Line, false, true); });
    lang::registerBuiltin("loglog", [](lang::Context &, Args &a, int n) { return lineSeries(a, n, "loglog", SeriesKind::Line, true, true); });
    lang::registerBuiltin("stairs", [](lang::Context &, Args &a, int n) { return lineSeries(a, n, "stairs", SeriesKind::Stairs, false, false); });
    lang::registerBuiltin("area", [](lang::Context &, Args &a, int n) { return lineSeries(a, n, "area", SeriesKind::Area, false, false); });
    lang::registerBuiltin("bar", barFn);
    lang::registerBuiltin("histogram", histogramFn);
    lang::registerBuiltin("scatter", scatterFn);
    // Command syntax lets words follow without brackets, as in hold on; they arrive as text, which
    // figureNumber and onOff are ready for.
    lang::registerBuiltin("figure", figureFn, CommandSyntax::Allowed);
    lang::registerBuiltin("hold", holdFn, CommandSyntax::Allowed);
    lang::registerBuiltin("grid", gridFn, CommandSyntax::Allowed);
    // The member pointer is a template argument, so one body serves all three labels and each
    // writes its own field.
    lang::registerBuiltin("title", [](lang::Context &, Args &a, int) { return labelFn<&Axes::title>("title", a); });
    lang::registerBuiltin("xlabel", [](lang::Context &, Args &a, int) { return labelFn<&Axes::xlabel>("xlabel", a); });
    lang::registerBuiltin("ylabel", [](lang::Context &, Args &a, int) { return labelFn<&Axes::ylabel>("ylabel", a); });
    lang::registerBuiltin("clf", clfFn, CommandSyntax::Allowed);
    lang::registerBuiltin("close", closeFn, CommandSyntax::Allowed);
    lang::registerBuiltin("gcf", gcfFn);
    lang::registerBuiltin("gca", gcaFn);
    registerAxesCommands();
    registerPropertyBuiltins();
    registerOutputCommands();
}
