// Gives every name of a function's tree its place in the function's
// workspace before the first call.  A call then sizes its workspace once,
// and a recursive call can never meet a slot that a deeper call of the
// same function added after the outer call had sized its own.
#ifndef TARVEK_LANG_SLOT_BINDING_H
#define TARVEK_LANG_SLOT_BINDING_H

#include <string>

#include "ast.h"

namespace lang {

// The slot of a name in a map, added at the end when it is new.
int slotIn(SlotMap &slots, const std::string &name);

void bindSlots(FunctionDef &f);
// Parameters first, then the body's other names, which are recorded as
// the names a handle may capture.
void bindSlots(AnonymousFunction &f);

}  // namespace lang

#endif
