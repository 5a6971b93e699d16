// How deep cells and structs may nest where the host walks them by
// recursion: converting between the interpreter and the array library,
// encoding them for an engine and decoding what one sends, comparing and
// sizing them.  Freeing and copying go level by level and take any depth.
//
// A thousand levels is far beyond what data needs, while the deepest of
// those walks, a few hundred bytes of stack a level, stays well inside
// the smallest stack a thread of the host may have (1 MiB in a 32-bit
// process).
#ifndef TARVEK_RUNTIME_TV_NESTING_LIMIT_H
#define TARVEK_RUNTIME_TV_NESTING_LIMIT_H

namespace tv {

// The outermost value is at depth 0; a value at a greater depth than this
// is refused.
constexpr int kMaxNesting = 1000;

}  // namespace tv

#endif
