// What a figure holds: one set of axes with its lines, labels, grid and
// hold state.  The figures of the process are numbered from 1; one of them
// is current, and the plotting commands act on it.
#ifndef TARVEK_FIGURE_FIGURE_MODEL_H
#define TARVEK_FIGURE_FIGURE_MODEL_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "line_style.h"

namespace figure {

struct Line {
    std::vector<double> x, y;
    LineStyle style;
    COLORREF color = 0;
};

struct Axes {
    std::vector<Line> lines;
    std::string title, xlabel, ylabel;  // the host's text: bytes of the ANSI code page
    bool grid = false;
    bool hold = false;
    size_t nextColor = 0;
};

class FigureWindow;

struct Figure {
    int number = 0;
    int width = 560, height = 420;
    Axes axes;
    std::unique_ptr<FigureWindow> window;  // null without a display

    explicit Figure(int n);
    ~Figure();
    Figure(const Figure &) = delete;
    Figure &operator=(const Figure &) = delete;
};

class FigureSet {
public:
    // The current figure; figure 1 (or the lowest free number) is made when none is.
    Figure &current();
    // A new figure with the lowest free number, made current.
    Figure &create();
    // Figure n, made if it does not exist, and made current.
    Figure &select(int n);
    Figure *find(int n);
    // Returns false when there was nothing to close.
    bool close(int n);
    bool closeCurrent() { return close(current_); }
    void closeAll();
    // Drops figures whose windows the user closed.
    void prune();

private:
    std::map<int, std::unique_ptr<Figure>> figures_;
    int current_ = 0;
};

// The figures of this process.
FigureSet &figures();

// Adds a line (replacing the others unless hold is on); the colour comes
// from the style or, failing that, the axes' colour order.
void addLine(Axes &axes, std::vector<double> x, std::vector<double> y, const LineStyle &style);
// Starts the axes afresh for a plot without hold: lines, labels, grid.
void clearAxes(Axes &axes);

// Shows the figure's current state in its window, if it has one.
void refresh(Figure &figure);

}  // namespace figure

#endif
