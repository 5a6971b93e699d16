// Writes a bitmap as a PNG file through the system's imaging components.
#ifndef TARVEK_FIGURE_PNG_WRITER_H
#define TARVEK_FIGURE_PNG_WRITER_H

#include <string>

#include "dib_section.h"

namespace figure {

// False with a reason when the file cannot be written.
bool writePng(const DibSection &image, const std::wstring &path, std::string &error);

}  // namespace figure

#endif
