// Struct fields and cells of the C interface.
#include <algorithm>
#include <type_traits>

#include "array.h"
#include "runtime/tv/tvhost.h"

namespace {

using tv::Array;
using tv::cast;

// A null pointer and an array of another class both come back as null, so callers need one test
// before they use the struct's parts.
const Array *asStruct(const tvArray_tag *a)
{
    return a && cast(a)->cls == tvSTRUCT_CLASS ? cast(a) : nullptr;
}

const Array *asCell(const tvArray_tag *a)
{
    return a && cast(a)->cls == tvCELL_CLASS ? cast(a) : nullptr;
}

// The name is looked up by a linear search, and -1 stands for both a null name and one that is not
// there. Callers may pass that -1 on as a field number, since fieldSlot refuses negative fields.
int fieldNumber(const Array &s, const char *name)
{
    if (!name)
        return -1;
    const auto &fields = s.parts->fields;
    auto it = std::find(fields.begin(), fields.end(), name);
    return it == fields.end() ? -1 : static_cast<int>(it - fields.begin());
}

// The value slot of a record's field, or nothing when either is out of range.
template <typename Index>
std::optional<size_t> fieldSlot(const Array &s, Index index, int field)
{
    // The sign has to be tested before the cast to uint64_t below, and only signed index types
    // have one to test.
    if constexpr (std::is_signed_v<Index>)
        if (index < 0)
            return std::nullopt;
    uint64_t records = tv::numberOfElements(s);
    size_t fields = s.parts->fields.size();
    if (static_cast<uint64_t>(index) >= records || field < 0 || static_cast<size_t>(field) >= fields)
        return std::nullopt;
    // The fields of one record lie next to each other. With 2 fields, record 1's field 1 is in
    // slot 1 * 2 + 1 = 3.
    return static_cast<size_t>(index) * fields + static_cast<size_t>(field);
}

// Null means not a struct, a record or field out of range, or a slot that holds nothing, such as
// one just made by tvAddField; the caller cannot tell these apart.
template <typename Index>
tvArray getField(const tvArray_tag *a, Index index, int field)
{
    const Array *s = asStruct(a);
    auto slot = s ? fieldSlot(*s, index, field) : std::nullopt;
    return slot ? s->parts->values[*slot] : nullptr;
}

template <typename Index>
tvArray getFieldByName(const tvArray_tag *a, Index index, const char *name)
{
    const Array *s = asStruct(a);
    return s ? getField(a, index, fieldNumber(*s, name)) : nullptr;
}

// An array that is not a struct, or a slot out of range, makes this do nothing, and the caller is
// not told.
template <typename Index>
void setField(tvArray a, Index index, int field, tvArray value)
{
    const Array *s = asStruct(a);
    auto slot = s ? fieldSlot(*s, index, field) : std::nullopt;
    if (slot)
        tv::store(*cast(a), *slot, cast(value));
}

} // namespace

extern "C" {

int tvGetFieldNumber(const tvArray_tag *s, const char *name)
{
    return asStruct(s) ? fieldNumber(*cast(s), name) : -1;
}

int tvGetNumberOfFields(const tvArray_tag *s)
{
    return asStruct(s) ? static_cast<int>(cast(s)->parts->fields.size()) : 0;
}

// The text belongs to the array's own field list: the caller must not free it, and adding a field
// may move it.
const char *tvGetFieldNameByNumber(const tvArray_tag *s, int field)
{
    if (!asStruct(s) || field < 0 || static_cast<size_t>(field) >= cast(s)->parts->fields.size())
        return nullptr;
    return cast(s)->parts->fields[static_cast<size_t>(field)].c_str();
}

tvArray tvGetField(const tvArray_tag *s, tvSize index, const char *name)
{
    return getFieldByName(s, index, name);
}

tvArray tvGetField_700(const tvArray_tag *s, tvSize700 index, const char *name)
{
    return getFieldByName(s, index, name);
}

tvArray tvGetField_730(const tvArray_tag *s, tvSize730 index, const char *name)
{
    return getFieldByName(s, index, name);
}

tvArray tvGetFieldByNumber_730(const tvArray_tag *s, tvSize730 index, int field)
{
    return getField(s, index, field);
}

void tvSetFieldByNumber(tvArray s, tvSize index, int field, tvArray value)
{
    setField(s, index, field, value);
}

void tvSetFieldByNumber_700(tvArray s, tvSize700 index, int field, tvArray value)
{
    setField(s, index, field, value);
}

void tvSetFieldByNumber_730(tvArray s, tvSize730 index, int field, tvArray value)
{
    setField(s, index, field, value);
}

// The class is tested here because fieldNumber needs a struct's parts; an unknown name becomes -1
// and setField then stores nothing.
void tvSetField_730(tvArray s, tvSize730 index, const char *name, tvArray value)
{
    if (asStruct(s))
        setField(s, index, fieldNumber(*cast(s), name), value);
}

// Gives the new field's number, which is the old field count, or -1 when the array is not a
// struct, the name is null, empty or already taken, or memory runs out.
int tvAddField(tvArray s, const char *name)
{
    if (!asStruct(s) || !name || !*name || fieldNumber(*cast(s), name) >= 0)
        return -1;
    tv::ArrayParts &a = *cast(s)->parts;
    try {
        size_t oldCount = a.fields.size();
        size_t records = static_cast<size_t>(tv::numberOfElements(*cast(s)));
        // Each record grows by one slot, so the values are laid out afresh. With 2 records and 2
        // fields, old slots 0-1 and 2-3 go to 0-1 and 3-4, and slots 2 and 5 stay null for the new
        // field.
        tv::StoredValues values(records * (oldCount + 1), nullptr);
        for (size_t r = 0; r < records; ++r)
            std::copy_n(a.values.begin() + r * oldCount, oldCount, values.begin() + r * (oldCount + 1));
        a.fields.emplace_back(name); // the last step that can fail: nothing has changed yet
        a.values = std::move(values);
        return static_cast<int>(oldCount);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

tvArray tvGetCell_730(const tvArray_tag *c, tvSize730 index)
{
    const Array *cell = asCell(c);
    return cell && index < cell->parts->values.size() ? cell->parts->values[index] : nullptr;
}

// An index past the end is ignored; a cell array does not grow here.
void tvSetCell_730(tvArray c, tvSize730 index, tvArray value)
{
    if (asCell(c) && index < cast(c)->parts->values.size())
        tv::store(*cast(c), static_cast<size_t>(index), cast(value));
}

} // extern "C"
