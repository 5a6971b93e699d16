// The plotting commands of the host language: plot, figure, hold, title,
// xlabel, ylabel, grid, clf, close, gcf, print and saveas.
#ifndef TARVEK_FIGURE_FIGURE_BUILTINS_H
#define TARVEK_FIGURE_FIGURE_BUILTINS_H

void registerFigureBuiltins();

#endif
