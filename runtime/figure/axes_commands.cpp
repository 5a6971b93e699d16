/*
 * Carries out the interpreter's commands for subplots, axis limits, ticks, legends and placed text
 * on the current figure. A handler checks its arguments, changes the axes and calls refresh to
 * bring the figure up to date. Called without arguments, the axis, limit and tick commands instead
 * report values from a fresh layout. The axis and legend handlers edit a copy of the axes and move
 * it back at the end, so an error in a late argument leaves the figure's axes as they were.
 */
#include "axes_commands.h"

#include <cmath>

#include "figure_model.h"
#include "figure_render.h"
#include "graphics_properties.h"

namespace figure {
namespace {

using lang::Value;

Results subplotFn(lang::Context &, Args &args, int nargout)
{
    lang::checkArgCount(args, 3, 3, "subplot");
    int v[3];
    for (int k = 0; k < 3; ++k) {
        // Anything but a numeric scalar becomes 0, which the range test below refuses. That test
        // is a negated condition so that NaN, for which every comparison is false, is refused too.
        const double d = isData(args[k]) && args[k].isScalar() ? args[k].scalarValue() : 0;
        if (!(d >= 1 && d <= (k < 2 ? 100 : 10000) && d == std::floor(d)))
            lang::raise("subplot: m and n must be integers from 1 to 100, p a positive integer");
        v[k] = int(d);
    }
    // Both factors are at most 100, so the product stays within 10000 and cannot overflow. With
    // subplot(2, 3, 7), 7 exceeds 6 and the call fails before any axes are selected.
    if (v[2] > v[0] * v[1])
        lang::raise("subplot: index exceeds the number of subplots (" + std::to_string(v[0] * v[1]) + ")");
    Figure &f = figures().current();
    Axes &a = selectSubplot(f, v[0], v[1], v[2]);
    refresh(f);
    if (nargout > 0)
        return {Value::scalar(a.handle)};
    return {};
}

Value limitsOf(const Figure &f, bool isX)
{
    // The limits come from a layout because the axis settings hold none while they are automatic.
    const PlotLayout p = layoutSubplot(f, f.currentAxes, 1);
    return isX ? Value::row({p.x.low, p.x.high}) : Value::row({p.y.low, p.y.high});
}

// axis([x0 x1 y0 y1]), axis tight|equal|auto|off|on|normal, and axis alone for the limits.
Results axisFn(lang::Context &, Args &args, int)
{
    Figure &f = figures().current();
    Axes &a = f.axes();
    if (args.empty()) {
        const PlotLayout p = layoutSubplot(f, f.currentAxes, 1);
        return {Value::row({p.x.low, p.x.high, p.y.low, p.y.high})};
    }
    Axes staged = a;
    // Arguments apply from left to right and a later one wins: axis([0 1 0 2], 'auto') ends with
    // no fixed limits.
    for (size_t k = 0; k < args.size(); ++k) {
        if (isData(args[k])) {
            const auto l = numbersOfCount(args[k], 4, "axis", "limits must be [xmin xmax ymin ymax], finite");
            if (!(l[0] < l[1] && l[2] < l[3]))
                lang::raise("axis: each pair of limits must be increasing");
            staged.x.limits = {{l[0], l[1]}};
            staged.y.limits = {{l[2], l[3]}};
            continue;
        }
        const std::string word = lowered(lang::argText(args, k, "axis"));
        if (word == "tight") {
            staged.tight = true;
            // Fixed limits are dropped so that they do not remain set beside the tight flag. The
            // word auto clears both, while equal is undone only by normal.
            staged.x.limits.reset(), staged.y.limits.reset();
        } else if (word == "equal") {
            staged.equal = true;
        } else if (word == "auto") {
            staged.tight = false;
            staged.x.limits.reset(), staged.y.limits.reset();
        } else if (word == "normal") {
            staged.equal = false;
        } else if (word == "off" || word == "on") {
            staged.visible = word == "on";
        } else {
            lang::raise("axis: unknown option '" + word + "'; use tight, equal, auto, normal, on, off or [xmin xmax ymin ymax]");
        }
    }
    a = std::move(staged);
    refresh(f);
    return {};
}

// xlim([a b]), xlim auto, or xlim alone for the limits in use.
Results limFn(Args &args, bool isX, const char *fname)
{
    lang::checkArgCount(args, 0, 1, fname);
    Figure &f = figures().current();
    if (args.empty())
        return {limitsOf(f, isX)};
    AxisSettings &axis = isX ? f.axes().x : f.axes().y;
    if (args[0].isChar()) {
        if (lowered(args[0].text()) != "auto")
            lang::raise(std::string(fname) + ": expected [min max] or 'auto'");
        axis.limits.reset();
    } else {
        const auto l = numbersOfCount(args[0], 2, fname, "limits must be two finite numbers [min max]");
        // Equal bounds are refused as well, so a stored range always has a width above zero.
        if (!(l[0] < l[1]))
            lang::raise(std::string(fname) + ": limits must be increasing");
        // Checking the lower bound is enough, since the upper one is already known to be larger.
        if (axis.log && !(l[0] > 0))
            lang::raise(std::string(fname) + ": limits of a log axis must be positive");
        axis.limits = {{l[0], l[1]}};
    }
    refresh(f);
    return {};
}

// xticks([...]), xticks auto, or xticks alone for the ticks in use.
Results ticksFn(Args &args, bool isX, const char *fname)
{
    lang::checkArgCount(args, 0, 1, fname);
    Figure &f = figures().current();
    if (args.empty()) {
        const PlotLayout p = layoutSubplot(f, f.currentAxes, 1);
        return {Value::row(isX ? p.x.ticks : p.y.ticks)};
    }
    AxisSettings &axis = isX ? f.axes().x : f.axes().y;
    if (args[0].isChar()) {
        if (lowered(args[0].text()) != "auto")
            lang::raise(std::string(fname) + ": expected a vector of tick values or 'auto'");
        axis.ticks.reset();
    } else {
        if (!isData(args[0]))
            lang::raise(std::string(fname) + ": tick values must be numbers");
        auto ticks = numbers(args[0]);
        // Each tick is compared with the one before it, and k guards the first, which has none.
        // For [1 2 2] the test fails at k = 2. An empty list passes and is stored as a set but
        // empty list, which differs from auto, where the setting is cleared.
        for (size_t k = 0; k < ticks.size(); ++k)
            if (!std::isfinite(ticks[k]) || (k && ticks[k] <= ticks[k - 1]))
                lang::raise(std::string(fname) + ": tick values must be finite and increasing");
        axis.ticks = std::move(ticks);
    }
    refresh(f);
    return {};
}

// Expects a word already in lower case, as the comparison is exact. The word best gives the same
// place as northeast; an unknown word gives nothing, and the caller raises the error.
std::optional<LegendLocation> legendLocation(const std::string &word)
{
    static const std::pair<const char *, LegendLocation> names[] = {
        {"northeast", LegendLocation::NorthEast}, {"northwest", LegendLocation::NorthWest},
        {"southeast", LegendLocation::SouthEast}, {"southwest", LegendLocation::SouthWest},
        {"north", LegendLocation::North},         {"south", LegendLocation::South},
        {"east", LegendLocation::East},           {"west", LegendLocation::West},
        {"best", LegendLocation::NorthEast}};
    for (auto [name, where] : names)
        if (word == name)
            return where;
    return std::nullopt;
}

// legend('a', 'b'), legend({'a', 'b'}), legend show|off|hide|toggle, then
// 'Location', where and 'Interpreter', 'none'.
Results legendFn(lang::Context &, Args &args, int)
{
    Figure &f = figures().current();
    Axes staged = f.axes();
    std::vector<std::string> labels;
    bool tex = true, labelled = false;
    // Stays empty unless the single argument is a visibility word, so that the code below can tell
    // an explicit request from the default.
    std::optional<bool> show;
    for (size_t k = 0; k < args.size(); ++k) {
        const Value &a = args[k];
        if (a.isCell()) {
            for (uint64_t j = 0; j < a.numel(); ++j) {
                if (!a.item(j).isChar())
                    lang::raise("legend: labels must be text");
                labels.push_back(a.item(j).text());
            }
            labelled = true;
            continue;
        }
        if (!a.isChar())
            lang::raise("legend: labels must be text");
        const std::string word = lowered(a.text());
        // Option words count as options only when an argument follows. In legend('a', 'location')
        // the last word has no partner and becomes the second label.
        if (word == "location" && k + 1 < args.size()) {
            const auto where = legendLocation(lowered(lang::argText(args, ++k, "legend")));
            if (!where)
                lang::raise("legend: unknown location '" + args[k].text() + "'");
            staged.legend.location = *where;
        } else if (word == "interpreter" && k + 1 < args.size()) {
            // The index moves on first because interpreterIsTex takes the position of the value
            // and checks the word before it.
            tex = interpreterIsTex(args, ++k, "legend");
        } else if (args.size() == 1 && (word == "off" || word == "hide")) {
            // Visibility words work only alone: legend('off', 'b') names two series off and b.
            show = false;
        } else if (args.size() == 1 && word == "show") {
            show = true;
        } else if (args.size() == 1 && word == "toggle") {
            show = !staged.legend.visible;
        } else {
            labels.push_back(a.text());
            labelled = true;
        }
    }
    // This check must come before the loop below, which uses each label's position as an index
    // into the lines.
    if (labels.size() > staged.lines.size())
        lang::raise("legend: " + std::to_string(labels.size()) + " labels for " +
                    std::to_string(staged.lines.size()) + " plotted series");
    for (size_t k = 0; k < labels.size(); ++k)
        staged.lines[k].displayName = {labels[k], tex};
    // New labels replace the whole set: two labels on three lines leave the third with an empty
    // name. An empty cell also counts as labels and clears every name.
    if (labelled)
        for (size_t k = labels.size(); k < staged.lines.size(); ++k)
            staged.lines[k].displayName = {};
    for (size_t k = 0; k < staged.lines.size(); ++k) {
        if (!labelled)
            staged.lines[k].displayName.tex = tex;
        // Without labels, existing names are kept and unnamed lines get data1, data2 and so on by
        // position. Hiding the legend invents no names.
        if (!labelled && staged.lines[k].displayName.text.empty() && show.value_or(true))
            staged.lines[k].displayName = {"data" + std::to_string(k + 1), tex};
    }
    // Setting labels, a location or an interpreter also shows the legend; only off, hide or a
    // toggle of a visible one hides it.
    staged.legend.visible = show.value_or(true);
    f.axes() = std::move(staged);
    refresh(f);
    return {};
}

// text(x, y, 'words'), then 'Color', c and 'Interpreter', 'none'.
Results textFn(lang::Context &, Args &args, int nargout)
{
    // Three fixed arguments plus whole pairs make an odd count: 3 and 5 pass, 4 fails. The loop
    // below can therefore read k + 1 without a bounds check.
    if (args.size() < 3 || args.size() % 2 == 0)
        lang::raise("text: expected x, y, the text and name-value pairs");
    const double x = numbersOfCount(args[0], 1, "text", "x must be one finite number")[0];
    const double y = numbersOfCount(args[1], 1, "text", "y must be one finite number")[0];
    // The text is completed before it is added to the axes, so a bad property name or value leaves
    // no half-made label in the figure.
    PlacedText t;
    t.handle = newHandle();
    t.x = x, t.y = y;
    t.label = {lang::argText(args, 2, "text")};
    for (size_t k = 3; k < args.size(); k += 2) {
        const std::string name = lowered(lang::argText(args, k, "text"));
        if (name == "color")
            t.color = colorValue(args[k + 1], "text");
        else if (name == "interpreter")
            t.label.tex = interpreterIsTex(args, k + 1, "text");
        else
            lang::raise("text: unknown property '" + args[k].text() + "'");
    }
    Figure &f = figures().current();
    f.axes().texts.push_back(t);
    refresh(f);
    if (nargout > 0)
        return {Value::scalar(t.handle)};
    return {};
}

}  // namespace

// Here k is the position of the interpreter value, not of its name. The k == 0 test comes first so
// that k - 1 cannot wrap around. Case is ignored in both words, and any value other than tex or
// none raises an error.
bool interpreterIsTex(const Args &args, size_t k, const char *fname)
{
    if (k == 0 || lowered(lang::argText(args, k - 1, fname)) != "interpreter")
        lang::raise(std::string(fname) + ": expected 'Interpreter' before '" + lang::argText(args, k, fname) + "'");
    const std::string word = lowered(lang::argText(args, k, fname));
    if (word != "tex" && word != "none")
        lang::raise(std::string(fname) + ": the interpreter must be 'tex' or 'none'");
    return word == "tex";
}

// Commands used with bare words, such as axis tight, are registered with CommandSyntax::Allowed;
// subplot and text are not. The x and y commands share one handler per pair, and the lambdas
// supply the axis and the name shown in errors.
void registerAxesCommands()
{
    using lang::CommandSyntax;
    lang::registerBuiltin("subplot", subplotFn);
    lang::registerBuiltin("axis", axisFn, CommandSyntax::Allowed);
    lang::registerBuiltin("xlim", [](lang::Context &, Args &a, int) { return limFn(a, true, "xlim"); }, CommandSyntax::Allowed);
    lang::registerBuiltin("ylim", [](lang::Context &, Args &a, int) { return limFn(a, false, "ylim"); }, CommandSyntax::Allowed);
    lang::registerBuiltin("xticks", [](lang::Context &, Args &a, int) { return ticksFn(a, true, "xticks"); }, CommandSyntax::Allowed);
    lang::registerBuiltin("yticks", [](lang::Context &, Args &a, int) { return ticksFn(a, false, "yticks"); }, CommandSyntax::Allowed);
    lang::registerBuiltin("legend", legendFn, CommandSyntax::Allowed);
    lang::registerBuiltin("text", textFn);
}

}  // namespace figure
