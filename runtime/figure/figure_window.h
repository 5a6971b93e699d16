// A figure's window when the host has a display.  The windows live on a
// thread of their own that keeps them painted while the host waits for
// its next command; each window draws the last state of the figure handed
// to it, at the size the window has, again whenever it is resized.
#ifndef TARVEK_FIGURE_FIGURE_WINDOW_H
#define TARVEK_FIGURE_FIGURE_WINDOW_H

#include <memory>

namespace figure {

struct Figure;
struct WindowState;

// True when windows can be seen: not under a graphics driver that shows nothing.
bool hasDisplay();

class FigureWindow {
public:
    explicit FigureWindow(std::shared_ptr<WindowState> state);
    ~FigureWindow();
    FigureWindow(const FigureWindow &) = delete;
    FigureWindow &operator=(const FigureWindow &) = delete;

    // Draws the figure and has the window show it.
    void show(const Figure &figure);
    bool closedByUser() const;

private:
    std::shared_ptr<WindowState> state_;
};

// The figure's window, or null when there is no display or no window could be made.
std::unique_ptr<FigureWindow> openFigureWindow(const Figure &figure);

}  // namespace figure

#endif
