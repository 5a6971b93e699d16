// The properties that set and get reach, and that plot, bar, scatter and
// stairs take as name-value pairs: of lines, axes, placed text and
// figures, found by handle.  Names take any case.
#ifndef TARVEK_FIGURE_GRAPHICS_PROPERTIES_H
#define TARVEK_FIGURE_GRAPHICS_PROPERTIES_H

#include <string>

#include "figure_model.h"
#include "runtime/lang/value.h"

namespace figure {

// A colour from a letter, a name or an [r g b] triple of 0..1.
COLORREF colorValue(const lang::Value &v, const char *fname);

bool isLineProperty(const std::string &name);
void setLineProperty(Line &line, const std::string &name, const lang::Value &value, const char *fname);

// What a handle stands for; all null when it stands for nothing.
struct GraphicsObject {
    Figure *figure = nullptr;
    Axes *axes = nullptr;
    Line *line = nullptr;
    PlacedText *text = nullptr;
};
GraphicsObject findGraphics(double handle);

void setProperty(const GraphicsObject &object, const std::string &name, const lang::Value &value);
lang::Value getProperty(const GraphicsObject &object, const std::string &name);

void registerPropertyBuiltins();

}  // namespace figure

#endif
