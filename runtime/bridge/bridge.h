// Conversion between interpreter values and host arrays, and the module
// loader that calls modules through the extension host.  Both directions
// keep class, shape, complexity, sparse storage (without spare room),
// fields and cells; they are the walk of runtime/wire/array_walk.h that
// the wire codecs share.
#ifndef TARVEK_LANG_BRIDGE_H
#define TARVEK_LANG_BRIDGE_H

#include <memory>

#include "../../host/tv.h"
#include "../lang/session.h"
#include "../lang/value.h"

namespace lang {

// A new host array owned by the caller.
tvArray toHostArray(const Value &value);
// A value holding a copy of the array; null gives the empty array.
Value fromHostArray(const tvArray_tag *array);

// Looks NAME.tekw64 (or .tekw32) up in the current folder and the session's
// search path, loads it once and calls it through tek::call.
std::unique_ptr<ModuleLoader> makeModuleLoader(Session &session);

// tvstats, which shows the array library's live array and block counts.
void registerHostArrayBuiltins();

}  // namespace lang

#endif
