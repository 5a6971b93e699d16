#include "figure_model.h"

#include "figure_window.h"

namespace figure {

Figure::Figure(int n) : number(n) {}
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
    const bool hold = axes.hold;
    axes = Axes{};
    axes.hold = hold;
}

void addLine(Axes &axes, std::vector<double> x, std::vector<double> y, const LineStyle &style)
{
    Line line;
    line.x = std::move(x);
    line.y = std::move(y);
    line.style = style;
    line.color = style.color ? *style.color : lineColor(axes.nextColor++);
    axes.lines.push_back(std::move(line));
}

void refresh(Figure &figure)
{
    if (figure.window)
        figure.window->show(figure);
}

}  // namespace figure
