// How the interpreter names a module its loader has loaded: a number the
// loader hands out and alone knows the meaning of, so that the tree can
// cache what a name resolved to without knowing the loader's types.
#ifndef TARVEK_LANG_MODULE_ID_H
#define TARVEK_LANG_MODULE_ID_H

#include <cstdint>

namespace lang {

enum class ModuleId : uint32_t { None = 0 };

}  // namespace lang

#endif
