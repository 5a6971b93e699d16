// What a figure holds: one or more sets of axes (a grid of subplots),
// each with its lines, bars, texts, labels, legend, limits and scales.
// The figures of the process are numbered from 1; one of them is current,
// and so is one set of axes in it; the plotting commands act on those.
#ifndef TARVEK_FIGURE_FIGURE_MODEL_H
#define TARVEK_FIGURE_FIGURE_MODEL_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line_style.h"

namespace figure {

// Axes and what they hold are known to the language by a handle: a
// number that is never an integer, so it cannot be taken for a figure.
using Handle = double;
Handle newHandle();

// Text as the host holds it (UTF-8 or the ANSI code page, see label_text.h),
// read as TeX unless the interpreter is turned off.
struct Label {
    std::string text;
    bool tex = true;
};

enum class SeriesKind { Line, Stairs, Bar, Area };

struct Line {
    Handle handle = 0;
    SeriesKind kind = SeriesKind::Line;
    std::vector<double> x, y;
    LineStyle style;
    COLORREF color = 0;
    double lineWidth = 1.5;   // points
    double markerSize = 6;    // points
    std::optional<COLORREF> markerFace;
    double barWidth = 0.8;    // of the spacing between bars
    Label displayName;
};

struct PlacedText {
    Handle handle = 0;
    double x = 0, y = 0;
    Label label;
    COLORREF color = 0;
};

enum class LegendLocation { NorthEast, NorthWest, SouthEast, SouthWest, North, South, East, West };

struct Legend {
    bool visible = false;
    LegendLocation location = LegendLocation::NorthEast;
};

struct AxisSettings {
    std::optional<std::pair<double, double>> limits;  // unset: from the data
    std::optional<std::vector<double>> ticks;         // unset: nice numbers
    bool log = false;
};

struct Axes {
    Handle handle = newHandle();
    // The cell of a subplot grid, or none for axes that fill the figure.
    int gridRows = 1, gridCols = 1, gridIndex = 1;
    std::vector<Line> lines;
    std::vector<PlacedText> texts;
    Label title, xlabel, ylabel;
    AxisSettings x, y;
    Legend legend;
    bool grid = false;
    bool hold = false;
    bool tight = false, equal = false, visible = true;
    size_t nextColor = 0;
};

class FigureWindow;

struct Figure {
    int number = 0;
    int width = 560, height = 420;  // at 100 pixels per inch
    std::vector<Axes> subplots;     // never empty
    size_t currentAxes = 0;
    std::unique_ptr<FigureWindow> window;  // null without a display

    explicit Figure(int n);
    ~Figure();
    Figure(const Figure &) = delete;
    Figure &operator=(const Figure &) = delete;

    Axes &axes() { return subplots[currentAxes]; }
    const Axes &axes() const { return subplots[currentAxes]; }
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
    template <class F> void forEach(F f)
    {
        for (auto &[n, fig] : figures_)
            f(*fig);
    }

private:
    std::map<int, std::unique_ptr<Figure>> figures_;
    int current_ = 0;
};

// The figures of this process.
FigureSet &figures();

// Adds a line (replacing the others unless hold is on); the colour comes
// from the style or, failing that, the axes' colour order.
Line &addLine(Axes &axes, std::vector<double> x, std::vector<double> y, const LineStyle &style);
// Starts the axes afresh for a plot without hold: lines, labels, grid,
// limits and scales; the axes keep their handle and place.
void clearAxes(Axes &axes);
// The axes in cell p of an m-by-n grid, made current; axes that other
// cells overlap give way to it.
Axes &selectSubplot(Figure &figure, int rows, int cols, int index);

// Shows the figure's current state in its window, if it has one.
void refresh(Figure &figure);

}  // namespace figure

#endif
