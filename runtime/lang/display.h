// How values look in the command window: `name = value` for scalars and
// short text, `name =` with a blank line and aligned columns otherwise.
#ifndef TARVEK_LANG_DISPLAY_H
#define TARVEK_LANG_DISPLAY_H

#include <string>

#include "value.h"

namespace lang {

struct DisplayFormat {
    bool longFormat = false;  // `format long`: all significant digits
};

// The display of an assignment or expression result.
std::string displayValue(const std::string &name, const Value &v, const DisplayFormat &fmt);
// What disp(v) prints: the value without its name.
std::string dispText(const Value &v, const DisplayFormat &fmt);
// One number as the short format shows a scalar ("3.1416", "5", "1 + 2i").
std::string scalarText(const Value &v, const DisplayFormat &fmt);

}  // namespace lang

#endif
