// print and saveas: a figure written as PNG at a chosen resolution or as
// SVG, into the session's current folder unless the path says otherwise.
#ifndef TARVEK_FIGURE_FIGURE_OUTPUT_H
#define TARVEK_FIGURE_FIGURE_OUTPUT_H

namespace figure {

void registerOutputCommands();

}  // namespace figure

#endif
