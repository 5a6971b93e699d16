/*
** render.cpp - signatures of one member in the IDL, T, C and VB syntaxes.
**
** Each renderer composes its text twice with the same routine: once only
** counting, to learn the exact length, and once writing.  The size it
** reports is the fixed per-syntax estimate, raised to the exact length
** where a very long type text would not fit the estimate, so the buffer
** can never be overrun and nothing is written on -2.
*/
#include "render.h"

#include <string.h>

namespace {

/* Where composed text goes: nowhere when out is null (counting only). */
struct TextSink {
    // Null during the counting pass. Otherwise it is the start of a buffer that render has already
    // checked for room, because putBytes makes no bounds check of its own.
    char *out;
    // Bytes composed so far, without a terminator; in the writing pass it is also the offset of
    // the next write.
    uint64_t length;
};

void putBytes(TextSink *sink, const char *text, size_t count)
{
    // Only the copy depends on out; the length advances in both passes, so counting and writing
    // reach the same total.
    if (sink->out)
        memcpy(sink->out + sink->length, text, count);
    sink->length += count;
}

void putText(TextSink *sink, const char *text)
{
    putBytes(sink, text, strlen(text));
}

/* Record names are fixed fields; never read past them. */
size_t recordTextLength(const char *text)
{
    // A name that fills its field without a terminator counts as NAME_TEXT_SIZE bytes.
    return strnlen(text, NAME_TEXT_SIZE);
}

void putRecordText(TextSink *sink, const char *text)
{
    putBytes(sink, text, recordTextLength(text));
}

// A negative count must become 0 here: estimatedSize multiplies it as an unsigned 64-bit value,
// where -1 would turn into a huge size.
int64_t clampedParamCount(const MemberInfo *member)
{
    return member->paramCount > 0 ? member->paramCount : 0;
}

/* The per-syntax estimate: L + perParam*n + fixed + P. */
uint64_t estimatedSize(const MemberInfo *member, uint64_t perParam, uint64_t fixed)
{
    uint64_t namesLength = 0;
    // The whole list is summed, though the composers stop at paramCount; surplus entries can only
    // enlarge the estimate.
    for (const ParamInfo *p = member->params; p; p = p->next)
        namesLength += recordTextLength(p->name);
    // For the C syntax, a member "Add" with parameters "a" and "b" gives 3 + 35*2 + 34 + 2 = 109.
    return recordTextLength(member->name) + perParam * clampedParamCount(member) + fixed +
           namesLength;
}

// Returns false when the type text and its stars don't fit the scratch, which makes the whole
// composition fail. With 32 bytes, "unsigned short" (14) takes up to 17 stars plus the terminator.
bool putCType(TextSink *sink, uint16_t type, int32_t pointerDepth, bool voidAsHresult)
{
    char text[RENDER_SCRATCH_SIZE];
    uint64_t size = sizeof text;
    if (cTypeName(type, pointerDepth, text, &size) != 0)
        return false;
    // Only a plain void return is replaced; "void*" differs from "void" and stays as it is.
    putText(sink, voidAsHresult && strcmp(text, "void") == 0 ? "HRESULT" : text);
    return true;
}

void putFlags(TextSink *sink, uint16_t flags)
{
    char text[RENDER_SCRATCH_SIZE];
    int32_t size = sizeof text;
    if (paramFlagsText(flags, text, &size) == 0)
        putText(sink, text);
}

void putVbType(TextSink *sink, uint16_t type)
{
    char text[RENDER_SCRATCH_SIZE];
    uint64_t size = sizeof text;
    // A type the VB table doesn't list has an empty text, so the " As " is dropped along with it.
    if (vbTypeName(type, text, &size) == 0 && text[0]) {
        putText(sink, " As ");
        putText(sink, text);
    }
}

/* IDL and C differ only in the direction attributes. */
bool composeTyped(const MemberInfo *member, bool withAttributes, TextSink *sink)
{
    // A finished IDL text looks like "HRESULT Add ([in] long a, [out,retval] long* b)"; the C form
    // is the same without the bracketed attributes.
    if (!putCType(sink, member->returnType, member->returnPointerDepth, true))
        return false;
    putText(sink, " ");
    putRecordText(sink, member->name);
    putText(sink, " (");
    int64_t index = 0;
    // Both the list's end and the count stop the loop, so a count larger than the list is harmless
    // and a longer list is cut at the count.
    for (const ParamInfo *p = member->params; p && index < clampedParamCount(member);
         p = p->next, ++index) {
        if (index > 0)
            putText(sink, ", ");
        if (withAttributes) {
            putFlags(sink, p->flags);
            putText(sink, " ");
        }
        // Giving up halfway leaves a partial length in the sink; render meets this in its counting
        // pass, before the buffer is touched.
        if (!putCType(sink, p->type, p->pointerDepth, false))
            return false;
        putText(sink, " ");
        putRecordText(sink, p->name);
    }
    putText(sink, ")");
    return true;
}

bool composeIdl(const MemberInfo *member, TextSink *sink)
{
    return composeTyped(member, true, sink);
}

bool composeC(const MemberInfo *member, TextSink *sink)
{
    return composeTyped(member, false, sink);
}

bool isOutput(const ParamInfo *p)
{
    return (p->flags & PARAMFLAG_FOUT) != 0;
}

// A parameter flagged both in and out is rejected here and accepted by isOutput, so composeT names
// it once, on the left. A parameter called exactly "nargout" is left out of the inputs.
bool isInput(const ParamInfo *p)
{
    return (p->flags & PARAMFLAG_FIN) && !(p->flags & PARAMFLAG_FOUT) &&
           strncmp(p->name, "nargout", NAME_TEXT_SIZE) != 0;
}

/* Writes the names of the parameters that pass the test, joined; returns how many. */
int putNameList(const MemberInfo *member, bool (*selected)(const ParamInfo *),
                const char *open, const char *close, TextSink *sink)
{
    int written = 0;
    int64_t index = 0;
    for (const ParamInfo *p = member->params; p && index < clampedParamCount(member);
         p = p->next, ++index) {
        if (!selected(p))
            continue;
        // The opening text waits for the first selected parameter, so an empty selection writes
        // neither bracket.
        putText(sink, written == 0 ? open : ", ");
        putRecordText(sink, p->name);
        ++written;
    }
    if (written > 0)
        putText(sink, close);
    return written;
}

// Inputs "nargout" and "x" with output "y" give "function [y] = f(x)"; without outputs it is
// "function f(x)", and without inputs the parentheses vanish too.
bool composeT(const MemberInfo *member, TextSink *sink)
{
    putText(sink, "function ");
    putNameList(member, isOutput, "[", "] = ", sink);
    putRecordText(sink, member->name);
    putNameList(member, isInput, "(", ")", sink);
    return true;
}

bool composeVb(const MemberInfo *member, TextSink *sink)
{
    // Only VT_VOID makes a Sub. A VT_HRESULT return is a Function without an As clause, since the
    // VB table has no entry for it. Pointer depth plays no part in this syntax.
    bool isSub = member->returnType == VT_VOID;
    putText(sink, isSub ? "Sub " : "Function ");
    putRecordText(sink, member->name);
    putText(sink, "(");
    int64_t index = 0;
    for (const ParamInfo *p = member->params; p && index < clampedParamCount(member);
         p = p->next, ++index) {
        if (index > 0)
            putText(sink, ", ");
        putRecordText(sink, p->name);
        putVbType(sink, p->type);
    }
    putText(sink, ")");
    if (!isSub)
        putVbType(sink, member->returnType);
    return true;
}

/*
** The shared protocol.  A text that can't be composed (a type text too
** long for its scratch) yields 0 whatever the buffer, so the caller
** neither grows its buffer for nothing nor takes a partial text.
*/
int64_t render(const MemberInfo *member, char *buffer, uint64_t *size,
               bool (*compose)(const MemberInfo *, TextSink *), uint64_t perParam,
               uint64_t fixed)
{
    // A null buffer is not an error here; it is how a caller asks for the size.
    if (!member || !size)
        return RENDER_MISSING_ARGUMENT;
    TextSink counter = {nullptr, 0};
    if (!compose(member, &counter))
        return 0;
    uint64_t needed = estimatedSize(member, perParam, fixed);
    // The extra byte is for the terminator, which the counter doesn't include.
    if (needed < counter.length + 1)
        needed = counter.length + 1;
    // The estimate applies even if the exact text would fit: "Sub Foo()" has 9 characters but
    // needs 3 + 46 = 49 bytes, so a 48-byte buffer gets -2. On success the size is left unchanged.
    if (!buffer || *size < needed) {
        *size = needed;
        return RENDER_NEEDS_ROOM;
    }
    TextSink writer = {buffer, 0};
    // The result needs no check, because the same composition over the same member has just
    // succeeded while counting.
    compose(member, &writer);
    buffer[writer.length] = '\0';
    return (int64_t)writer.length;
}

// An unlisted type gives an empty text, not a failure, so the signature is still rendered. The
// interface entries already carry one star, so VT_DISPATCH at depth 1 becomes "IDispatch**".
const char *cTypeTableText(uint16_t type)
{
    switch (type) {
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_CY: return "CY";
    case VT_DATE: return "DATE";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "IDispatch*";
    case VT_ERROR: return "SCODE";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_DECIMAL: return "DECIMAL";
    case VT_I1: return "char";
    case VT_UI1: return "unsigned char";
    case VT_UI2: return "unsigned short";
    case VT_UI4: return "unsigned long";
    case VT_INT: return "int";
    case VT_UINT: return "unsigned int";
    case VT_VOID: return "void";
    case VT_HRESULT: return "HRESULT";
    default: return "";
    }
}

const char *vbTypeTableText(uint16_t type)
{
    switch (type) {
    case VT_I2: return "Integer";
    case VT_I4: return "Long";
    case VT_R4: return "Single";
    case VT_R8: return "Double";
    case VT_DATE: return "Date";
    case VT_BSTR: return "String";
    case VT_DISPATCH: return "Object";
    case VT_ERROR: return "Long";
    case VT_BOOL: return "Boolean";
    case VT_VARIANT: return "Variant";
    case VT_UNKNOWN: return "Unknown";
    case VT_UI1: return "Byte";
    case VT_INT: return "Long";
    default: return "";
    }
}

const char *flagsTableText(uint16_t flags)
{
    // The order of the tests decides: in with optional hides out, and retval shows only on a
    // parameter that is out but not in.
    if (flags & PARAMFLAG_FIN) {
        if (flags & PARAMFLAG_FOPT)
            return "[in,optional]";
        return (flags & PARAMFLAG_FOUT) ? "[in,out]" : "[in]";
    }
    if (flags & PARAMFLAG_FOUT)
        return (flags & PARAMFLAG_FRETVAL) ? "[out,retval]" : "[out]";
    return "";
}

} // namespace

int64_t renderIdl(const MemberInfo *member, char *buffer, uint64_t *size)
{
    return render(member, buffer, size, composeIdl, 67, 34);
}

int64_t renderT(const MemberInfo *member, char *buffer, uint64_t *size)
{
    return render(member, buffer, size, composeT, 2, 13);
}

int64_t renderC(const MemberInfo *member, char *buffer, uint64_t *size)
{
    return render(member, buffer, size, composeC, 35, 34);
}

int64_t renderVb(const MemberInfo *member, char *buffer, uint64_t *size)
{
    return render(member, buffer, size, composeVb, 38, 46);
}

// An unknown style gets the same code as a missing argument, and the size is not touched.
int64_t renderSignature(const MemberInfo *member, int style, char *buffer, uint64_t *size)
{
    switch (style) {
    case SIGNATURE_IDL: return renderIdl(member, buffer, size);
    case SIGNATURE_T: return renderT(member, buffer, size);
    case SIGNATURE_C: return renderC(member, buffer, size);
    case SIGNATURE_VB: return renderVb(member, buffer, size);
    default: return RENDER_MISSING_ARGUMENT;
    }
}

int32_t cTypeName(uint16_t type, int32_t pointerDepth, char *out, uint64_t *size)
{
    if (!out || !size)
        return RENDER_MISSING_ARGUMENT;
    const char *text = cTypeTableText(type);
    // A negative depth counts as none; the test comes before the cast, which would otherwise make
    // it enormous.
    uint64_t stars = pointerDepth > 0 ? (uint64_t)pointerDepth : 0;
    uint64_t length = strlen(text);
    // VT_I4 at depth 2 is "long**", so 4 + 2 + 1 = 7 bytes are needed.
    if (*size < length + stars + 1) {
        *size = length + stars + 1;
        return RENDER_NEEDS_ROOM;
    }
    memcpy(out, text, length);
    memset(out + length, '*', stars);
    out[length + stars] = '\0';
    return 0;
}

int32_t vbTypeName(uint16_t type, char *out, uint64_t *size)
{
    if (!out || !size)
        return RENDER_MISSING_ARGUMENT;
    const char *text = vbTypeTableText(type);
    uint64_t length = strlen(text);
    if (*size < length + 1) {
        *size = length + 1;
        return RENDER_NEEDS_ROOM;
    }
    memcpy(out, text, length + 1);
    return 0;
}

int32_t paramFlagsText(uint16_t flags, char *out, int32_t *size)
{
    if (!out || !size)
        return RENDER_MISSING_ARGUMENT;
    const char *text = flagsTableText(flags);
    int32_t length = (int32_t)strlen(text);
    // The size is signed here, unlike in the other text routines; a negative one also fails this
    // test and is replaced by the size needed.
    if (*size < length + 1) {
        *size = length + 1;
        return RENDER_NEEDS_ROOM;
    }
    memcpy(out, text, length + 1);
    return 0;
}
