// Without a display, figures are drawn off screen: the first plot of a
// command window session says so once, and how to save one.
#ifndef TARVEK_APP_OFFSCREEN_FIGURE_NOTICE_H
#define TARVEK_APP_OFFSCREEN_FIGURE_NOTICE_H

// Wraps the registered `plot` when there is no display (the figures' own
// test of one: where windows would show).
void noticeOffscreenFiguresOnFirstPlot();

#endif
