/*
** tv.h - the array library of the TARVEK host.
**
** Every module and client program reaches host arrays through these
** operations only.  An array is an opaque handle; its data is stored
** column by column.  Operations that take sizes or indices come in three
** widths: the unsuffixed form (sizes of the platform's natural width,
** 32 bits on i386), the _700 form (32-bit signed sizes) and the _730 form
** (64-bit unsigned sizes).  A translation unit built for x86-64 that
** defines TV_USE_700 before including this header has the unsuffixed
** names bound to their _700 forms, so one module source serves both
** architectures.
**
** Inside a module's call a creation operation never gives null for want
** of memory or of addressable size: the call ends there, as with
** tekErrMsgTxt, with "Out of memory." or "The requested size is too
** large.".  Outside a call (a client program's own arrays) it gives null.
*/
#ifndef TARVEK_HOST_TV_H
#define TARVEK_HOST_TV_H

#include <stddef.h>
#include <stdint.h>

#ifdef TV_BUILDING_LIBRARY
#define TV_API __declspec(dllexport)
#else
#define TV_API __declspec(dllimport)
#endif

/* Class identifiers.  The numbers are part of the contract. */
enum tvClassID {
    tvUNKNOWN_CLASS = 0,
    tvCELL_CLASS = 1,
    tvSTRUCT_CLASS = 2,
    tvLOGICAL_CLASS = 3,
    tvCHAR_CLASS = 4,
    tvVOID_CLASS = 5,
    tvDOUBLE_CLASS = 6,
    tvSINGLE_CLASS = 7,
    tvINT8_CLASS = 8,
    tvUINT8_CLASS = 9,
    tvINT16_CLASS = 10,
    tvUINT16_CLASS = 11,
    tvINT32_CLASS = 12,
    tvUINT32_CLASS = 13,
    tvINT64_CLASS = 14,
    tvUINT64_CLASS = 15
};

enum tvComplexity { tvREAL = 0, tvCOMPLEX = 1 };

typedef size_t tvSize;      /* unsuffixed width */
typedef int32_t tvSize700;  /* _700 width */
typedef uint64_t tvSize730; /* _730 width */

/*
** The array handle.  Only the two members below are visible; the layout
** behind them is the library's own.
*/
struct tvArray_tag {
    TV_API const uint64_t *get_dimensions() const;
    TV_API tvClassID _get_class_id_non_trivial() const;

protected:
    tvArray_tag() = default;
    ~tvArray_tag() = default;
    tvArray_tag(const tvArray_tag &) = delete;
    tvArray_tag &operator=(const tvArray_tag &) = delete;
};
typedef tvArray_tag *tvArray;

/* The class query: the array's class identifier. */
inline tvClassID tvGetClassID(const tvArray_tag *a)
{
    return a->_get_class_id_non_trivial();
}

extern "C" {

/* Creation.  A new array belongs to its creator. */
TV_API tvArray tvCreateDoubleMatrix(tvSize m, tvSize n, tvComplexity c);
TV_API tvArray tvCreateDoubleMatrix_700(tvSize700 m, tvSize700 n, tvComplexity c);
TV_API tvArray tvCreateDoubleMatrix_730(tvSize730 m, tvSize730 n, tvComplexity c);
TV_API tvArray tvCreateDoubleScalar(double value);
TV_API tvArray tvCreateString(const char *text);
TV_API tvArray tvCreateStructArray(tvSize ndim, const tvSize *dims, int nfields,
                                   const char **fieldNames);
TV_API tvArray tvCreateStructArray_700(tvSize700 ndim, const tvSize700 *dims,
                                       int nfields, const char **fieldNames);
TV_API tvArray tvCreateStructMatrix_730(tvSize730 m, tvSize730 n, int nfields,
                                        const char **fieldNames);
TV_API tvArray tvCreateCellMatrix_730(tvSize730 m, tvSize730 n);

/* Data and shape. */
TV_API double *tvGetPr(const tvArray_tag *a);
TV_API double *tvGetPi(const tvArray_tag *a);
TV_API tvSize tvGetM(const tvArray_tag *a);
TV_API tvSize tvGetN(const tvArray_tag *a);
TV_API tvSize tvGetNumberOfElements(const tvArray_tag *a);
TV_API double tvGetScalar(const tvArray_tag *a);

/* Class questions. */
TV_API bool tvIsDouble(const tvArray_tag *a);
TV_API bool tvIsComplex(const tvArray_tag *a);
TV_API bool tvIsNumeric(const tvArray_tag *a);
TV_API bool tvIsSparse(const tvArray_tag *a);
TV_API bool tvIsNaN(double value);
TV_API const char *tvGetClassName(const tvArray_tag *a);

/* Struct fields and cells.  Stored values pass to the container. */
TV_API int tvGetFieldNumber(const tvArray_tag *s, const char *name);
TV_API tvArray tvGetField(const tvArray_tag *s, tvSize index, const char *name);
TV_API tvArray tvGetField_700(const tvArray_tag *s, tvSize700 index, const char *name);
TV_API tvArray tvGetField_730(const tvArray_tag *s, tvSize730 index, const char *name);
TV_API void tvSetFieldByNumber(tvArray s, tvSize index, int field, tvArray value);
TV_API void tvSetFieldByNumber_700(tvArray s, tvSize700 index, int field, tvArray value);
TV_API void tvSetField_730(tvArray s, tvSize730 index, const char *name, tvArray value);
TV_API void tvSetCell_730(tvArray c, tvSize730 index, tvArray value);

/* Text: 0 when the text fits the buffer, non-zero when it was cut. */
TV_API int tvGetString(const tvArray_tag *a, char *buffer, tvSize size);
TV_API int tvGetString_700(const tvArray_tag *a, char *buffer, tvSize700 size);
TV_API int tvGetString_730(const tvArray_tag *a, char *buffer, tvSize730 size);

/* Memory and release. */
TV_API void *tvCalloc(size_t count, size_t size);
TV_API void tvFree(void *block);
TV_API void tvDestroyArray(tvArray a);

} /* extern "C" */

#if defined(_WIN64) && defined(TV_USE_700)
#define tvCreateDoubleMatrix tvCreateDoubleMatrix_700
#define tvCreateStructArray tvCreateStructArray_700
#define tvGetField tvGetField_700
#define tvSetFieldByNumber tvSetFieldByNumber_700
#define tvGetString tvGetString_700
#endif

#endif
