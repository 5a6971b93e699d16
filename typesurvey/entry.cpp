/*
** entry.cpp - the typesurvey module: checks the call's arguments, has
** discovery list the type libraries behind the packager categories, and
** returns them as one struct array with every method and event rendered
** in four syntaxes.
**
** Nothing here raises a host error: a refused call prints its reason and
** returns an empty matrix.  Everything the call allocates is released on
** every way out.
*/
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "../host/tek.h"
#include "../host/tv.h"
#include "discovery.h"
#include "records.h"
#include "render.h"

// Size in bytes of the first render buffer. It is only allocated when the first member list is
// rendered, and renderMember replaces it when a signature needs more.
#define INITIAL_RENDER_CAPACITY 1024

namespace {

/* Everything one call owns; released by finishQuery. */
struct QueryState {
    // Null when the call has no first argument; collectLibraries then takes every class, and
    // fillLibrary takes the Name field from the library's own name.
    char *filter;
    // Starts at -1, which asks for every version. The minor number counts only when this one is
    // positive.
    int32_t major;
    int32_t minor;
    LibraryInfo *libraries;
    char *renderBuffer;
    // Set before the buffer exists, so that buildSignatures knows how much to allocate; afterwards
    // it is the size of renderBuffer in bytes.
    uint64_t renderCapacity;
};

// The strings in these tables are the field names the caller sees. The fill functions below repeat
// them as literals, so a renamed field has to change in both places.
const char *libraryFields[] = {"Name",     "TypeLib",  "LIBID",      "MajorRev",
                               "MinorRev", "FileName", "Interfaces", "CoClasses"};
const char *interfaceFields[] = {"Name", "IID"};
const char *classFields[] = {"Name",           "CLSID",   "ProgID",     "VerIndProgID",
                             "InprocServer32", "Methods", "Properties", "Events"};
const char *signatureFields[] = {"IDL", "T", "C", "VB"};
// Runs parallel to signatureFields: the style at index i fills the field at index i, so the two
// tables must keep the same order and length.
const int signatureStyles[] = {SIGNATURE_IDL, SIGNATURE_T, SIGNATURE_C, SIGNATURE_VB};

// Works only on a true array. On a pointer, such as an array passed as a parameter, sizeof would
// give the pointer's size and a wrong count.
#define FIELD_COUNT(fields) ((int)(sizeof(fields) / sizeof(fields[0])))

tvArray emptyResult(void)
{
    return tvCreateDoubleMatrix_730(0, 0, tvREAL);
}

// Drops the fraction toward zero: 2.9 gives 2 and -1.5 gives -1. The range is tested first because
// converting an out-of-range double to int32_t is undefined. NaN or 3e9 therefore gives INT32_MIN,
// which as a major number is negative and selects every version.
int32_t integerFromFloating(double value)
{
    // The bounds are exclusive of the fraction that truncation removes: 2147483647.5 still passes
    // and becomes 2147483647, and -2147483648.5 becomes -2147483648.
    if (isnan(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return INT32_MIN;
    return (int32_t)value;
}

/*
** A sparse array's first stored value need not be its first element, so
** sparse scalars are refused like classes without a conversion.
*/
int integerFromScalar(const tvArray_tag *array, int32_t *out)
{
    if (!array || !out || !tvIsNumeric(array))
        return -1;
    *out = 0;
    tvClassID classId = tvGetClassID(array);
    const void *data = tvGetPr(array);
    if (!data || tvIsSparse(array))
        return -1;
    // The stored element must be read through the pointer type of its own class, since both its
    // width and its encoding depend on it.
    switch (classId) {
    case tvDOUBLE_CLASS: *out = integerFromFloating(*(const double *)data); break;
    case tvSINGLE_CLASS: *out = integerFromFloating(*(const float *)data); break;
    case tvINT8_CLASS: *out = *(const int8_t *)data; break;
    case tvUINT8_CLASS: *out = *(const uint8_t *)data; break;
    case tvINT16_CLASS: *out = *(const int16_t *)data; break;
    case tvUINT16_CLASS: *out = *(const uint16_t *)data; break;
    case tvINT32_CLASS: *out = *(const int32_t *)data; break;
    // Values above 2147483647 wrap to negative numbers: 4294967295 becomes -1.
    case tvUINT32_CLASS: *out = (int32_t) * (const uint32_t *)data; break;
    default: return -1;
    }
    return 0;
}

// Only the row count is tested, so a 1x0 text passes as an empty filter while a 0x0 one is
// refused.
bool isOneRowText(const tvArray_tag *array)
{
    return array && tvGetClassID(array) == tvCHAR_CLASS && array->get_dimensions()[0] == 1;
}

bool isNumericScalar(const tvArray_tag *array)
{
    return array && tvIsNumeric(array) && tvGetN(array) == 1 &&
           array->get_dimensions()[0] == 1;
}

bool readFilter(const tvArray_tag *argument, QueryState *state)
{
    if (!isOneRowText(argument)) {
        tekPrintf("Error: First input argument must be a string ([1XN] char array)\n");
        return false;
    }
    tvSize730 columns = tvGetN(argument);
    // One zeroed byte more than the columns leaves room for the terminator: a name of 4 characters
    // gets 5 bytes. The pointer goes straight into the state, so finishQuery releases it even when
    // the copy below fails.
    state->filter = (char *)tvCalloc(columns + 1, 1);
    if (!state->filter || tvGetString_730(argument, state->filter, columns + 1) != 0) {
        tekPrintf("Error: Could not allocate space for component name string\n");
        return false;
    }
    return true;
}

// The two messages separate the two refusals: notScalar for a wrong shape or a non-numeric value,
// notInteger for a scalar that integerFromScalar can't convert, such as a sparse one.
bool readSelector(const tvArray_tag *argument, const char *notScalar, const char *notInteger,
                  int32_t *selector)
{
    if (!isNumericScalar(argument)) {
        tekPrintf("%s", notScalar);
        return false;
    }
    if (integerFromScalar(argument, selector) != 0) {
        tekPrintf("%s", notInteger);
        return false;
    }
    return true;
}

// Arguments are read from left to right and the first refusal ends the reading, so one reason at
// most is printed. Absent arguments keep the defaults set in tekFunction, and those after the
// third are not looked at.
bool readArguments(int nrhs, const tvArray prhs[], QueryState *state)
{
    if (nrhs >= 1 && !readFilter(prhs[0], state))
        return false;
    if (nrhs >= 2 &&
        !readSelector(prhs[1], "Error: Second input argument must be numeric scalar\n",
                      "Error: Could not get integer data from second argument\n",
                      &state->major))
        return false;
    if (nrhs >= 3 &&
        !readSelector(prhs[2], "Error: Third input argument must be numeric scalar\n",
                      "Error: Could not get integer data from third argument\n",
                      &state->minor))
        return false;
    return true;
}

/* The first space-delimited word of the name, or null when there is none. */
tvArray firstWordOf(const char *name)
{
    while (*name == ' ')
        ++name;
    // With leading spaces already skipped, "  Sheet Tools 1.0" gives length 5 and the word
    // "Sheet". A name that is empty or all spaces gives 0 and no word.
    size_t length = strcspn(name, " ");
    if (length == 0)
        return NULL;
    char *word = (char *)tvCalloc(length + 1, 1);
    if (!word)
        return NULL;
    memcpy(word, name, length);
    tvArray text = tvCreateString(word);
    tvFree(word);
    return text;
}

// Skips a null value, as firstWordOf may return, so the field stays as the struct array was
// created.
void setField(tvArray record, tvSize730 index, const char *field, tvArray value)
{
    if (value)
        tvSetField_730(record, index, field, value);
}

void setText(tvArray record, tvSize730 index, const char *field, const char *text)
{
    tvSetField_730(record, index, field, tvCreateString(text));
}

/*
** One signature into the call's render buffer, which grows at most once
** per rendering and never shrinks.  Only a positive length means the
** buffer holds text.
*/
int64_t renderMember(QueryState *state, const MemberInfo *member, int style)
{
    // Passed in as the room available; when the answer is RENDER_NEEDS_ROOM it comes back as the
    // room required. With a capacity of 1024 and a signature that needs 3000, the buffer is
    // replaced by one of 3000 and the member is rendered again.
    uint64_t size = state->renderCapacity;
    int64_t length = renderSignature(member, style, state->renderBuffer, &size);
    if (length != RENDER_NEEDS_ROOM)
        return length;
    // The old text needn't be carried over, because the second rendering starts from the
    // beginning.
    tvFree(state->renderBuffer);
    if (size > state->renderCapacity)
        state->renderCapacity = size;
    state->renderBuffer = (char *)tvCalloc(state->renderCapacity, 1);
    size = state->renderCapacity;
    return renderSignature(member, style, state->renderBuffer, &size);
}

tvSize730 countMembers(const MemberInfo *member)
{
    tvSize730 count = 0;
    for (; member; member = member->next)
        ++count;
    return count;
}

// All four styles of all members go through the one shared buffer, so each text must be put into
// its field before the next rendering overwrites it. A style that yields no text leaves its field
// as created.
tvArray buildSignatures(QueryState *state, const MemberInfo *members)
{
    if (!state->renderBuffer)
        state->renderBuffer = (char *)tvCalloc(state->renderCapacity, 1);
    tvArray signatures = tvCreateStructMatrix_730(1, countMembers(members),
                                                  FIELD_COUNT(signatureFields), signatureFields);
    tvSize730 index = 0;
    for (const MemberInfo *member = members; member; member = member->next, ++index)
        for (int i = 0; i < FIELD_COUNT(signatureFields); ++i)
            if (renderMember(state, member, signatureStyles[i]) > 0)
                setText(signatures, index, signatureFields[i], state->renderBuffer);
    return signatures;
}

// Only the property names reach the caller; the get and put accessors held in each record are not
// used here.
tvArray buildProperties(const PropertyName *properties)
{
    tvSize730 count = 0;
    for (const PropertyName *p = properties; p; p = p->next)
        ++count;
    tvArray cell = tvCreateCellMatrix_730(1, count);
    tvSize730 index = 0;
    for (const PropertyName *p = properties; p; p = p->next, ++index)
        tvSetCell_730(cell, index, tvCreateString(p->name));
    return cell;
}

tvArray buildInterfaces(const InterfaceInfo *interfaces)
{
    tvSize730 count = 0;
    for (const InterfaceInfo *i = interfaces; i; i = i->next)
        ++count;
    tvArray list = tvCreateStructMatrix_730(1, count, FIELD_COUNT(interfaceFields), interfaceFields);
    tvSize730 index = 0;
    for (const InterfaceInfo *i = interfaces; i; i = i->next, ++index) {
        setText(list, index, "Name", i->name);
        setText(list, index, "IID", i->iid);
    }
    return list;
}

void fillClass(QueryState *state, tvArray list, tvSize730 index, const CoClassInfo *cls)
{
    setText(list, index, "Name", cls->name);
    setText(list, index, "CLSID", cls->clsid);
    setText(list, index, "ProgID", cls->progId);
    setText(list, index, "VerIndProgID", cls->versionIndependentProgId);
    setText(list, index, "InprocServer32", cls->inprocServer);
    // An empty list sets no field, so a class without methods keeps the field's initial value
    // instead of getting a 1x0 struct array. Properties and events follow the same rule.
    if (cls->methods)
        tvSetField_730(list, index, "Methods", buildSignatures(state, cls->methods));
    if (cls->properties)
        tvSetField_730(list, index, "Properties", buildProperties(cls->properties));
    if (cls->events)
        tvSetField_730(list, index, "Events", buildSignatures(state, cls->events));
}

tvArray buildClasses(QueryState *state, const CoClassInfo *classes)
{
    tvSize730 count = 0;
    for (const CoClassInfo *c = classes; c; c = c->next)
        ++count;
    tvArray list = tvCreateStructMatrix_730(1, count, FIELD_COUNT(classFields), classFields);
    tvSize730 index = 0;
    for (const CoClassInfo *c = classes; c; c = c->next, ++index)
        fillClass(state, list, index, c);
    return list;
}

void fillLibrary(QueryState *state, tvArray result, tvSize730 index, const LibraryInfo *lib)
{
    // With a filter, every library in the result carries the filter text itself as its Name,
    // whatever the library is called; the library's own name is still in TypeLib.
    setField(result, index, "Name",
             state->filter ? tvCreateString(state->filter) : firstWordOf(lib->name));
    setText(result, index, "TypeLib", lib->name);
    setText(result, index, "LIBID", lib->libid);
    tvSetField_730(result, index, "MajorRev", tvCreateDoubleScalar(lib->major));
    tvSetField_730(result, index, "MinorRev", tvCreateDoubleScalar(lib->minor));
    setText(result, index, "FileName", lib->fileName);
    if (lib->interfaces)
        tvSetField_730(result, index, "Interfaces", buildInterfaces(lib->interfaces));
    if (lib->coClasses)
        tvSetField_730(result, index, "CoClasses", buildClasses(state, lib->coClasses));
}

void assembleResult(QueryState *state, tvArray plhs[])
{
    // The walk is switched on (1) because the interface and class lists rendered below are filled
    // only when each library is loaded.
    if (FAILED(collectLibraries(state->filter, state->major, state->minor, 1,
                                BOTH_PACKAGER_SELECTIONS, &state->libraries)))
        return;
    if (!state->libraries) {
        tekPrintf("No component information found\n");
        plhs[0] = emptyResult();
        return;
    }
    // The struct array is created at its full size, so the list is counted first; the second pass
    // then gives each library the index of its place in the list.
    tvSize730 count = 0;
    for (const LibraryInfo *lib = state->libraries; lib; lib = lib->next)
        ++count;
    tvArray result =
        tvCreateStructMatrix_730(1, count, FIELD_COUNT(libraryFields), libraryFields);
    plhs[0] = result;
    tvSize730 index = 0;
    for (const LibraryInfo *lib = state->libraries; lib; lib = lib->next, ++index)
        fillLibrary(state, result, index, lib);
}

// Runs after both accepted and refused arguments, so the state may be only partly filled. The
// libraries must outlive assembleResult, which reads their records while it builds the result.
void finishQuery(QueryState *state)
{
    tvFree(state->filter);
    tvFree(state->renderBuffer);
    freeLibraryList(&state->libraries);
}

} // namespace

TEK_ENTRY void tekFunction(int nlhs, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    // Tested before the state exists, so this return has nothing to release.
    if (nlhs < 1) {
        tekPrintf("Error: Must supply at least one output argument\n");
        return;
    }
    // In field order: no filter, major -1 for every version, minor 0, no libraries, no buffer yet,
    // and the size the first buffer will have.
    QueryState state = {NULL, -1, 0, NULL, NULL, INITIAL_RENDER_CAPACITY};
    if (readArguments(nrhs, prhs, &state))
        assembleResult(&state, plhs);
    else
        plhs[0] = emptyResult();
    finishQuery(&state);
}
