// printf-like formatting over arrays: the format is applied again and
// again while values remain, every element of a numeric argument being one
// value and a text argument one value for %s.
#ifndef TARVEK_LANG_FORMAT_H
#define TARVEK_LANG_FORMAT_H

#include <string>
#include <vector>

#include "value.h"

namespace lang {

std::string formatValues(const std::string &format, const std::vector<Value> &args);
// Replaces \n, \t, \\ and the other escapes of a format text.
std::string unescape(const std::string &text);
// num2str's text for a number: integers as such, others with 4 decimals' worth.
std::string numberToText(double v, int precision);

}  // namespace lang

#endif
