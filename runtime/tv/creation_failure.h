// Why a creation operation gave no array, and what it does about it.
// The array library cannot end a module's call itself (libtek sits above
// it), so the host hands it a handler; a creation that fails for want of
// memory or addressable size calls it once everything it built is gone.
#ifndef TARVEK_RUNTIME_TV_CREATION_FAILURE_H
#define TARVEK_RUNTIME_TV_CREATION_FAILURE_H

#include "runtime/tv/tvhost.h"

namespace tv {

enum class Shortfall : unsigned char { None, Memory, Size };

// Noted where building an array gives up; read and cleared by failed().
inline Shortfall lastShortfall = Shortfall::None;

inline void noteShortfall(Shortfall why) { lastShortfall = why; }

// The public creation operations end with this.  When the handler does
// not return (a module call ends), the caller must hold nothing that
// needs releasing: it is called with every temporary gone.
tvArray failedCreation();

inline tvArray reported(tvArray made) { return made ? made : failedCreation(); }

} // namespace tv

#endif
