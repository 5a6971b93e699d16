/*
 * Implements the set and get builtins, which write and read named properties of figures, axes,
 * lines and placed texts. findGraphics turns a numeric handle into a GraphicsObject, and
 * setProperty and getProperty pick the kind of object from the pointers filled in it. Names are
 * matched in lower case, while most errors quote them as the user wrote them. set tries its pairs
 * on copies first, then changes the real objects and refreshes their figures. Bad input leaves
 * through lang::raise.
 */
#include "graphics_properties.h"

#include <algorithm>
#include <cmath>

#include "command_args.h"
#include "figure_render.h"
#include "runtime/lang/builtins.h"

namespace figure {
namespace {

using lang::Value;

// Undone by colorValue: a byte of 128 reads as 0.50196, and times 255 and rounded it is 128 again.
Value rgbValue(COLORREF c)
{
    return Value::row({GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0});
}

// Writing the test as !(value > 0) refuses NaN too, since every comparison with NaN is false;
// infinity falls to isfinite.
double positive(const Value &v, const char *fname, const std::string &name)
{
    if (!isData(v) || !v.isScalar() || !(v.scalarValue() > 0) || !std::isfinite(v.scalarValue()))
        lang::raise(std::string(fname) + ": " + name + " must be a positive number");
    return v.scalarValue();
}

Label labelValue(const Value &v, const char *fname, const std::string &name)
{
    if (!v.isChar())
        lang::raise(std::string(fname) + ": " + name + " must be text");
    return {v.text()};
}

std::string patternText(LinePattern p)
{
    switch (p) {
    case LinePattern::Solid: return "-";
    case LinePattern::Dashed: return "--";
    case LinePattern::Dotted: return ":";
    case LinePattern::DashDot: return "-.";
    default: return "none";
    }
}

// Both [3 3] and [5 1] are refused, so low is strictly below high in limits stored from here.
std::pair<double, double> limitsValue(const Value &v, const char *fname, const std::string &name)
{
    const auto pair = numbersOfCount(v, 2, fname, (name + " must be two finite numbers").c_str());
    if (!(pair[0] < pair[1]))
        lang::raise(std::string(fname) + ": " + name + " must be increasing");
    return {pair[0], pair[1]};
}

// Expects the name in lower case. "ylim" splits into 'y', which picks a.y, and "lim". Any other
// first letter leaves what empty and ends in the error, so the a.y picked by default is never
// written.
void setAxesProperty(Axes &a, const std::string &name, const Value &v)
{
    AxisSettings &axis = name[0] == 'x' ? a.x : a.y;
    const std::string what = name[0] == 'x' || name[0] == 'y' ? name.substr(1) : "";
    if (what == "lim") {
        axis.limits = limitsValue(v, "set", name);
    } else if (what == "scale") {
        // A value that is not text becomes an empty string here and so fails the same test as a
        // wrong word.
        const std::string s = v.isChar() ? lowered(v.text()) : "";
        if (s != "log" && s != "linear")
            lang::raise("set: " + name + " must be 'linear' or 'log'");
        axis.log = s == "log";
    } else if (what == "tick") {
        if (!isData(v))
            lang::raise("set: " + name + " must be numbers");
        axis.ticks = numbers(v);
    } else {
        lang::raise("set: axes have no property '" + name + "'");
    }
}

// The axes must be an element of f.subplots itself, not a copy: the index is found by comparing
// addresses, and the search has no other end.
Value getAxesProperty(const Figure &f, const Axes &a, const std::string &name)
{
    if (name[0] != 'x' && name[0] != 'y')
        lang::raise("get: axes have no property '" + name + "'");
    size_t k = 0;
    while (&f.subplots[k] != &a)
        ++k;
    const bool isX = name[0] == 'x';
    // The check of the first letter above also rules out an empty name, for which substr(1) would
    // throw.
    const std::string what = name.substr(1);
    if (what == "scale")
        return Value::string((isX ? a.x : a.y).log ? "log" : "linear");
    // Limits and ticks as drawn, chosen from the data unless set.
    const PlotLayout p = layoutSubplot(f, k, 1);
    const AxisScale &s = isX ? p.x : p.y;
    if (what == "lim")
        return Value::row({s.low, s.high});
    if (what == "tick")
        return Value::row(s.ticks);
    lang::raise("get: axes have no property '" + name + "'");
}

}  // namespace

COLORREF colorValue(const Value &v, const char *fname)
{
    if (v.isChar()) {
        static const std::pair<const char *, char> names[] = {{"red", 'r'},   {"green", 'g'}, {"blue", 'b'},
                                                              {"cyan", 'c'},  {"magenta", 'm'}, {"yellow", 'y'},
                                                              {"black", 'k'}, {"white", 'w'}};
        // A full name is first cut to its letter, so 'Red' becomes "red" and then "r". Only a
        // single character goes on to parseLineStyle, and it must yield a colour; 'r--' is
        // therefore refused.
        std::string t = lowered(v.text());
        for (auto [name, letter] : names)
            if (t == name)
                t = std::string(1, letter);
        if (t.size() == 1)
            if (auto style = parseLineStyle(t); style && style->color)
                return *style->color;
    } else if (isData(v) && v.numel() == 3) {
        const auto c = numbers(v);
        // NaN fails both comparisons and is refused. Halves round away from zero: [0.5 0 1] gives
        // 127.5, 0 and 255, stored as 128, 0 and 255.
        if (std::all_of(c.begin(), c.end(), [](double d) { return d >= 0 && d <= 1; }))
            return RGB(std::lround(c[0] * 255), std::lround(c[1] * 255), std::lround(c[2] * 255));
    }
    lang::raise(std::string(fname) + ": a colour must be a letter such as 'r', a name, or [r g b] between 0 and 1");
}

// The list must match the branches of setLineProperty; a property added to one needs adding to the
// other. xdata and ydata are absent because they can be read but not set.
bool isLineProperty(const std::string &name)
{
    static const char *const names[] = {"linewidth", "color", "markersize", "markerfacecolor",
                                        "displayname", "linestyle", "marker"};
    const std::string n = lowered(name);
    return std::any_of(std::begin(names), std::end(names), [&](const char *p) { return n == p; });
}

void setLineProperty(Line &line, const std::string &rawName, const Value &v, const char *fname)
{
    const std::string name = lowered(rawName);
    if (name == "linewidth") {
        line.lineWidth = positive(v, fname, "LineWidth");
    } else if (name == "color") {
        line.color = colorValue(v, fname);
    } else if (name == "markersize") {
        line.markerSize = positive(v, fname, "MarkerSize");
    } else if (name == "markerfacecolor") {
        // An empty markerFace is how "none" is stored, and getProperty turns it back into that
        // word.
        if (v.isChar() && lowered(v.text()) == "none")
            line.markerFace.reset();
        else
            line.markerFace = colorValue(v, fname);
    } else if (name == "displayname") {
        line.displayName = labelValue(v, fname, "DisplayName");
    } else if (name == "linestyle" || name == "marker") {
        const std::string t = v.isChar() ? v.text() : "";
        const auto style = t == "none" ? std::optional<LineStyle>(LineStyle{}) : parseLineStyle(t);
        // The text goes through the parser for whole line styles, so parts that do not belong are
        // refused: a colour in either case, a marker in a LineStyle such as '--o', and a Marker
        // such as '--' that names no marker. Only the pattern or the marker is then written, and
        // the other keeps its value.
        if (!style || style->color || (name == "linestyle" ? style->marker != 0 : style->marker == 0 && t != "none"))
            lang::raise(std::string(fname) + ": invalid " + (name == "linestyle" ? "LineStyle" : "Marker") + " '" + t + "'");
        if (name == "linestyle")
            line.style.pattern = t == "none" ? LinePattern::None : style->pattern;
        else
            line.style.marker = t == "none" ? 0 : style->marker;
    } else {
        lang::raise(std::string(fname) + ": lines have no property '" + rawName + "'");
    }
}

// Figures match by number, everything inside them by its handle. A line or text comes back with
// its figure and axes filled in as well, and no match leaves figure null. The pointers lead into
// the figures' own vectors, so they hold only until objects are added or removed.
GraphicsObject findGraphics(double handle)
{
    GraphicsObject found;
    figures().forEach([&](Figure &f) {
        if (handle == f.number)
            found.figure = &f;
        for (Axes &a : f.subplots) {
            if (a.handle == handle)
                found = {&f, &a};
            for (Line &l : a.lines)
                if (l.handle == handle)
                    found = {&f, &a, &l};
            for (PlacedText &t : a.texts)
                if (t.handle == handle)
                    found = {&f, &a, nullptr, &t};
        }
    });
    return found;
}

void setProperty(const GraphicsObject &o, const std::string &rawName, const Value &v)
{
    const std::string name = lowered(rawName);
    // Lines and texts are tested before axes because their objects carry an axes pointer too; with
    // axes first, a line's properties would be looked up on its axes.
    if (o.line) {
        setLineProperty(*o.line, rawName, v, "set");
    } else if (o.text) {
        // Only the text of the label is replaced, so an interpreter chosen earlier stays in force.
        // For the interpreter, any text but 'none' turns tex on.
        if (name == "string")
            o.text->label.text = labelValue(v, "set", "String").text;
        else if (name == "color")
            o.text->color = colorValue(v, "set");
        else if (name == "interpreter")
            o.text->label.tex = v.isChar() && lowered(v.text()) != "none";
        else
            lang::raise("set: text has no property '" + rawName + "'");
    } else if (o.axes) {
        setAxesProperty(*o.axes, name, v);
    } else if (name == "position") {
        const auto pos = numbersOfCount(v, 4, "set", "Position must be [left bottom width height]");
        // Left and bottom must be given but are not kept, and get reports them as 0. The negated
        // form refuses NaN, and a width of 560.5 is stored as 561.
        if (!(pos[2] >= 16 && pos[2] <= 4096 && pos[3] >= 16 && pos[3] <= 4096))
            lang::raise("set: the figure's width and height must lie between 16 and 4096 pixels");
        o.figure->width = int(std::lround(pos[2]));
        o.figure->height = int(std::lround(pos[3]));
    } else {
        lang::raise("set: figures have no property '" + rawName + "'");
    }
}

Value getProperty(const GraphicsObject &o, const std::string &rawName)
{
    const std::string name = lowered(rawName);
    if (o.line) {
        const Line &l = *o.line;
        if (name == "linewidth") return Value::scalar(l.lineWidth);
        if (name == "color") return rgbValue(l.color);
        if (name == "markersize") return Value::scalar(l.markerSize);
        if (name == "markerfacecolor") return l.markerFace ? rgbValue(*l.markerFace) : Value::string("none");
        if (name == "displayname") return Value::string(l.displayName.text);
        if (name == "linestyle") return Value::string(patternText(l.style.pattern));
        if (name == "marker") return Value::string(l.style.marker ? std::string(1, l.style.marker) : "none");
        if (name == "xdata") return Value::row(l.x);
        if (name == "ydata") return Value::row(l.y);
        lang::raise("get: lines have no property '" + rawName + "'");
    }
    if (o.text) {
        if (name == "string") return Value::string(o.text->label.text);
        if (name == "color") return rgbValue(o.text->color);
        if (name == "position") return Value::row({o.text->x, o.text->y});
        lang::raise("get: text has no property '" + rawName + "'");
    }
    if (o.axes)
        return getAxesProperty(*o.figure, *o.axes, name);
    if (name == "position") return Value::row({0, 0, double(o.figure->width), double(o.figure->height)});
    if (name == "number") return Value::scalar(o.figure->number);
    lang::raise("get: figures have no property '" + rawName + "'");
}

namespace {

// Handles keep their order and their duplicates. One bad handle raises before any object is
// returned, so the callers never work on part of a list.
std::vector<GraphicsObject> objects(const Value &handles, const char *fname)
{
    if (!isData(handles) || handles.isEmpty())
        lang::raise(std::string(fname) + ": the first argument must be a graphics handle");
    std::vector<GraphicsObject> out;
    for (double h : numbers(handles)) {
        const GraphicsObject o = findGraphics(h);
        if (!o.figure)
            lang::raise(std::string(fname) + ": invalid or deleted graphics handle");
        out.push_back(o);
    }
    return out;
}

Results setFn(lang::Context &, Args &args, int)
{
    // A handle plus whole pairs makes an odd count: 3 or 5 arguments pass, 4 do not.
    if (args.size() < 3 || args.size() % 2 == 0)
        lang::raise("set: expected a handle and property name-value pairs");
    const auto targets = objects(args[0], "set");
    // Every pair is checked on every object before the first changes, so a
    // bad pair changes nothing.
    for (const GraphicsObject &o : targets) {
        GraphicsObject scratch = o;
        Line line = o.line ? *o.line : Line{};
        PlacedText text = o.text ? *o.text : PlacedText{};
        // Axes are copied only when they are the target themselves; a line or text needs just its
        // own copy.
        Axes axes = o.axes && !o.line && !o.text ? *o.axes : Axes{};
        Figure *figure = o.figure;
        // Width and height suffice, as Position is the only figure property that can be set.
        // Another one would need its fields copied here as well.
        Figure probe(0);
        probe.width = figure->width, probe.height = figure->height;
        // Just the pointer to the target is redirected. The scratch object of a line still points
        // to the real axes and figure, which setProperty leaves alone when a line is present.
        if (o.line) scratch.line = &line;
        else if (o.text) scratch.text = &text;
        else if (o.axes) scratch.axes = &axes;
        else scratch.figure = &probe;
        for (size_t k = 1; k < args.size(); k += 2)
            setProperty(scratch, lang::argText(args, k, "set"), args[k + 1]);
    }
    for (const GraphicsObject &o : targets) {
        // Pairs apply from left to right, so a property named twice ends with its last value. The
        // names have already passed through argText in the trial run.
        for (size_t k = 1; k < args.size(); k += 2)
            setProperty(o, args[k].text(), args[k + 1]);
        refresh(*o.figure);
    }
    return {};
}

Results getFn(lang::Context &, Args &args, int)
{
    lang::checkArgCount(args, 2, 2, "get");
    const auto targets = objects(args[0], "get");
    const std::string name = lang::argText(args, 1, "get");
    // One handle gives the bare value; several give a column cell in the order of the handles, so
    // three lines asked for their color give a 3-by-1 cell of rows.
    if (targets.size() == 1)
        return {getProperty(targets[0], name)};
    Value cell = Value::cell(lang::Dims(targets.size(), 1));
    for (size_t k = 0; k < targets.size(); ++k)
        cell.item(k) = getProperty(targets[k], name);
    return {cell};
}

}  // namespace

// setFn and getFn are local to this source, so scripts reach them only through this registration.
void registerPropertyBuiltins()
{
    lang::registerBuiltin("set", setFn);
    lang::registerBuiltin("get", getFn);
}

}  // namespace figure
