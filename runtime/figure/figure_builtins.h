// The plotting commands of the host language: plot, semilogx, semilogy,
// loglog, stairs, area, bar, scatter, figure, hold, grid, title, xlabel,
// ylabel, clf, close, gcf, gca; with the axes commands (subplot, axis,
// xlim, ylim, xticks, yticks, legend, text), set and get, print and saveas.
#ifndef TARVEK_FIGURE_FIGURE_BUILTINS_H
#define TARVEK_FIGURE_FIGURE_BUILTINS_H

void registerFigureBuiltins();

#endif
