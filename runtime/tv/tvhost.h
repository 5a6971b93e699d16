/*
** tvhost.h - operations of the array library that the host itself, its
** engine side and the tests use beyond the module contract of tv.h:
** creation of every class, sparse storage, field and cell access, copies,
** the live counts and the call scopes that clean up after a module.
**
** Behaviour shared by every operation here and in tv.h:
** - A null handle, an index out of range or an array of the wrong class
**   gives null, 0, -1 or false (and a setter does nothing); negative
**   sizes make creation give null.
** - tvGetPr/tvGetData of any array with element data (every numeric
**   class, logical, char, sparse) is its real data in its own element
**   type; null for struct and cell arrays.  tvGetPi/tvGetImagData are
**   null for real arrays.  Data pointers are never null otherwise, empty
**   arrays included.
** - A struct field or cell that was never set reads as null.
** - Storing a value hands it to the container and destroys the value it
**   replaces (null empties the slot).  A value that is already stored
**   somewhere, is not a live array, or would end up inside itself is not
**   stored and stays its owner's.  Destroying a stored value empties its
**   slot first.
** - tvDestroyArray of a handle that is not a live array (null, or
**   destroyed already) does nothing, and so does tvFree of a pointer that
**   tvCalloc did not return or that was freed already.
** - The library keeps no locks: use it from one thread.
*/
#ifndef TARVEK_RUNTIME_TVHOST_H
#define TARVEK_RUNTIME_TVHOST_H

#include "../../host/tv.h"

extern "C" {

/* Creation of any class with element data (numeric, logical, char) and
** any shape: fewer than two dimensions are padded with 1, and trailing
** singleton dimensions beyond the second are dropped. */
TV_API tvArray tvCreateNumericArray_730(tvSize730 ndim, const tvSize730 *dims,
                                        tvClassID cls, tvComplexity c);
TV_API tvArray tvCreateNumericMatrix_730(tvSize730 m, tvSize730 n, tvClassID cls,
                                         tvComplexity c);
TV_API tvArray tvCreateLogicalMatrix_730(tvSize730 m, tvSize730 n);
TV_API tvArray tvCreateCharMatrix_730(tvSize730 m, tvSize730 n);
TV_API tvArray tvCreateCellArray_730(tvSize730 ndim, const tvSize730 *dims);
TV_API tvArray tvCreateStructArray_730(tvSize730 ndim, const tvSize730 *dims,
                                       int nfields, const char **fieldNames);
/* Sparse double: column starts jc[0..n], row indices ir[0..nzmax). */
TV_API tvArray tvCreateSparse_730(tvSize730 m, tvSize730 n, tvSize730 nzmax,
                                  tvComplexity c);

/* Raw storage: element bytes, real and imaginary parts. */
TV_API void *tvGetData(const tvArray_tag *a);
TV_API void *tvGetImagData(const tvArray_tag *a);
TV_API size_t tvGetElementSize(const tvArray_tag *a);
TV_API tvSize730 tvGetNumberOfDimensions_730(const tvArray_tag *a);
TV_API uint64_t *tvGetIr_730(const tvArray_tag *a);
TV_API uint64_t *tvGetJc_730(const tvArray_tag *a);
TV_API tvSize730 tvGetNzmax_730(const tvArray_tag *a);
TV_API bool tvIsChar(const tvArray_tag *a);
TV_API bool tvIsLogical(const tvArray_tag *a);
TV_API bool tvIsStruct(const tvArray_tag *a);
TV_API bool tvIsCell(const tvArray_tag *a);
TV_API bool tvIsEmpty(const tvArray_tag *a);
/* Reshapes in place; the element count must stay the same (0 on success). */
TV_API int tvSetDimensions_730(tvArray a, tvSize730 ndim, const tvSize730 *dims);

/* Struct and cell access. */
TV_API int tvGetNumberOfFields(const tvArray_tag *s);
TV_API const char *tvGetFieldNameByNumber(const tvArray_tag *s, int field);
TV_API tvArray tvGetFieldByNumber_730(const tvArray_tag *s, tvSize730 index, int field);
TV_API void tvSetFieldByNumber_730(tvArray s, tvSize730 index, int field, tvArray value);
/* Adds a field (every value empty); returns its number, or -1. */
TV_API int tvAddField(tvArray s, const char *name);
TV_API tvArray tvGetCell_730(const tvArray_tag *c, tvSize730 index);

/* A deep copy that belongs to the caller. */
TV_API tvArray tvDuplicateArray(const tvArray_tag *a);

/* Called when a creation operation (tvCreate*, tvDuplicateArray) cannot
** make its array for want of memory ("Out of memory.") or because its
** size is past what can be addressed ("The requested size is too
** large."), once nothing of the attempt is left.  When the handler
** returns, or none is set, the operation gives null.  libtek's ends the
** module call in progress, so no module sees null from a creation. */
typedef void (*tvCreationFailureHandler)(const char *message);
TV_API void tvSetCreationFailureHandler(tvCreationFailureHandler handler);

/* Real, full double 1x1 arrays, which most module calls pass and return.
** tvGetRealScalar reads the element of one (false when the array is null
** or not such an array).  tvRealScalarElement gives the place of the
** element of a live one that is not stored in a container, null for any
** other handle: its owner may write there until it hands the array to
** other code, so that the host can pass the same argument array call
** after call.  tvTakeRealScalar reads the element of a live, unstored one
** and destroys it (false, and nothing happens, for any other handle). */
TV_API bool tvGetRealScalar(const tvArray_tag *a, double *value);
TV_API double *tvRealScalarElement(tvArray a);
TV_API bool tvTakeRealScalar(tvArray a, double *value);
/* The two questions the host asks after a call whose arguments it keeps,
** in one: the result is taken as by tvTakeRealScalar (a null result is
** not), and elements[k] is set as tvRealScalarElement(args[k]) gives it. */
TV_API bool tvTakeRealScalarResult(tvArray result, double *value, const tvArray_tag *const *args, double **elements,
                                   size_t count);

/* Large element blocks outside the heap: views of sections that another
** process maps as well, so that a big array crosses between processes
** without a copy.  tvSetLargeBlockSource has every later block of at
** least minBytes made by allocate (when it gives null, the heap makes it)
** and handed to release when its array no longer needs it; a null
** allocate goes back to the heap alone.  tvCreateNumericArrayOver_730
** makes an array of that shape and class (numeric, logical or char) over
** blocks made elsewhere, of blockBytes each, imag null for a real array;
** the blocks are the array's from the call on and go to release when it
** goes, or at once when it cannot be made: then it gives null, as it does
** when the elements need more than blockBytes or no more than 512. */
typedef void *(*tvBlockAllocate)(size_t bytes);
typedef void (*tvBlockRelease)(void *block);
TV_API void tvSetLargeBlockSource(size_t minBytes, tvBlockAllocate allocate, tvBlockRelease release);
TV_API tvArray tvCreateNumericArrayOver_730(tvSize730 ndim, const tvSize730 *dims, tvClassID cls, void *real,
                                            void *imag, size_t blockBytes, tvBlockRelease release);

/* Whether the handle is a live array of this library; whether it is
** stored in a struct or cell (and so belongs to that container). */
TV_API bool tvIsLiveArray(const tvArray_tag *a);
TV_API bool tvIsStoredArray(const tvArray_tag *a);

/* Live counts: arrays (stored ones included) and tvCalloc blocks. */
TV_API size_t tvLiveArrayCount(void);
TV_API size_t tvLiveBlockCount(void);

/*
** Call scopes.  Between tvScopeBegin and tvScopeEnd every array created
** and every tvCalloc block is recorded.  tvScopeEnd destroys the recorded
** arrays that are neither stored in a container nor among the kept ones,
** and frees the recorded blocks; scopes nest.  Kept arrays pass to the
** enclosing scope, if any.  Ending a scope also ends the scopes opened
** inside it that were never ended, with the same kept arrays.
*/
TV_API int tvScopeBegin(void);
TV_API void tvScopeEnd(int scope, const tvArray *kept, size_t keptCount);
/* Takes the array out of every scope: code that keeps an array beyond
** the call it was made in (a workspace storing a copy) calls this. */
TV_API void tvScopeForget(tvArray a);
/* Ends a module call's scope and gives its results to the caller, who
** owns each alone afterwards and outside any scope: a result that is no
** live array is emptied; one that is among the call's arguments, stored
** in a container, or in an earlier slot too is replaced by a copy.
** Everything else the scope recorded is released, as by tvScopeEnd. */
TV_API void tvScopeEndCall(int scope, tvArray *results, size_t count, const tvArray_tag *const *args,
                           size_t argCount);

} /* extern "C" */

#endif
