/*
 * Keeps the numbered figures in a map, tracks which one is current, and edits the axes inside a
 * figure. The user can close a window at any time, so current, create and close call prune first,
 * while find and select take the map as it stands. A figure is shown once when select makes it;
 * later changes to the model reach the window through refresh.
 */
#include "figure_model.h"

#include <algorithm>
#include <atomic>

#include "figure_window.h"

namespace figure {

Handle newHandle()
{
    // Figure windows make scratch figures on their own thread.
    static std::atomic<long> next{0};
    // Adding a half to a counter gives 1.5, 2.5, 3.5 and so on, distinct across threads because
    // the increment is atomic.
    return ++next + 0.5;
}

Figure::Figure(int n) : number(n), subplots(1) {}
Figure::~Figure() = default;

Figure &FigureSet::current()
{
    prune();
    if (Figure *f = find(current_))
        return *f;
    return create();
}

Figure &FigureSet::create()
{
    prune();
    // The lowest gap is reused: with figures 1, 2 and 4 open, the new one is 3.
    int n = 1;
    while (figures_.count(n))
        ++n;
    return select(n);
}

Figure &FigureSet::select(int n)
{
    auto &slot = figures_[n];
    if (!slot) {
        slot = std::make_unique<Figure>(n);
        // The window is opened once the figure is in its slot; a null window leaves a figure that
        // is still usable, since refresh and prune both test for it.
        slot->window = openFigureWindow(*slot);
        refresh(*slot);
    }
    current_ = n;
    return *slot;
}

Figure *FigureSet::find(int n)
{
    auto it = figures_.find(n);
    return it == figures_.end() ? nullptr : it->second.get();
}

bool FigureSet::close(int n)
{
    prune();
    if (!figures_.erase(n))
        return false;
    // Closing the current figure hands the role to the highest number left, or to 0, meaning none.
    if (current_ == n)
        current_ = figures_.empty() ? 0 : figures_.rbegin()->first;
    return true;
}

void FigureSet::closeAll()
{
    figures_.clear();
    current_ = 0;
}

void FigureSet::prune()
{
    for (auto it = figures_.begin(); it != figures_.end();) {
        if (it->second->window && it->second->window->closedByUser())
            it = figures_.erase(it);
        else
            ++it;
    }
    if (current_ && !figures_.count(current_))
        current_ = figures_.empty() ? 0 : figures_.rbegin()->first;
}

FigureSet &figures()
{
    static FigureSet set;
    return set;
}

void clearAxes(Axes &axes)
{
    Axes fresh;
    // The new axes drew a handle of their own; the old one is put back so that handles held by
    // scripts stay valid. The colour order restarts at 0.
    fresh.handle = axes.handle;
    fresh.hold = axes.hold;
    fresh.gridRows = axes.gridRows, fresh.gridCols = axes.gridCols, fresh.gridIndex = axes.gridIndex;
    axes = std::move(fresh);
}

namespace {

struct CellSpan {
    double left, right, top, bottom;  // fractions of the figure
};

CellSpan cellSpan(const Axes &a)
{
    // Cells are counted from 1 along the rows: index 4 in a 2-by-3 grid is row 1, column 0.
    const int row = (a.gridIndex - 1) / a.gridCols, col = (a.gridIndex - 1) % a.gridCols;
    return {double(col) / a.gridCols, double(col + 1) / a.gridCols, double(row) / a.gridRows,
            double(row + 1) / a.gridRows};
}

bool overlap(const CellSpan &a, const CellSpan &b)
{
    // Rounding must not make neighbours that only share an edge count as overlapping.
    constexpr double eps = 1e-9;
    return a.left < b.right - eps && b.left < a.right - eps && a.top < b.bottom - eps && b.top < a.bottom - eps;
}

}  // namespace

Axes &selectSubplot(Figure &f, int rows, int cols, int index)
{
    for (size_t k = 0; k < f.subplots.size(); ++k) {
        const Axes &a = f.subplots[k];
        if (a.gridRows == rows && a.gridCols == cols && a.gridIndex == index) {
            f.currentAxes = k;
            return f.subplots[k];
        }
    }
    Axes fresh;
    fresh.gridRows = rows, fresh.gridCols = cols, fresh.gridIndex = index;
    const CellSpan span = cellSpan(fresh);
    // Erasing moves the remaining axes, so currentAxes is set again below and earlier references
    // into subplots no longer hold.
    std::erase_if(f.subplots, [&](const Axes &a) { return overlap(cellSpan(a), span); });
    f.subplots.push_back(std::move(fresh));
    f.currentAxes = f.subplots.size() - 1;
    return f.subplots.back();
}

Line &addLine(Axes &axes, std::vector<double> x, std::vector<double> y, const LineStyle &style)
{
    Line line;
    line.handle = newHandle();
    line.x = std::move(x);
    line.y = std::move(y);
    line.style = style;
    // A colour given in the style does not use up a place in the colour order.
    line.color = style.color ? *style.color : lineColor(axes.nextColor++);
    axes.lines.push_back(std::move(line));
    return axes.lines.back();
}

void refresh(Figure &figure)
{
    if (figure.window)
        figure.window->show(figure);
}

}  // namespace figure
