#include "bridge.h"

#include "../lang/error.h"
#include "../lang/nesting.h"
#include "../tv/tvhost.h"
#include "../wire/array_walk.h"
#include "../wire/host_array_view.h"
#include "value_view.h"

namespace lang {

namespace {

// The walk stops at the first fault; the store of values raises its own.
[[noreturn]] void copyFailed(wire::CopyFault why)
{
    if (why == wire::CopyFault::TooDeep) raiseNestedTooDeeply();
    // Only a value can be of a class the array library has not.
    if (why == wire::CopyFault::NoSuchClass) raise("A function handle cannot be passed to a module.");
    raise("Out of memory: the host array could not be made.");
}

}  // namespace

tvArray toHostArray(const Value &v)
{
    if (v.isRealScalar()) {
        tvArray a = tvCreateDoubleScalar(v.scalarValue());
        if (!a) copyFailed(wire::CopyFault::NotMade);
        return a;
    }
    wire::HostArrayBuilder builder;
    wire::CopyFault why = wire::CopyFault::NotMade;
    wire::OwnedHostArray a = wire::copyArray(ValueArrayView(v, false), builder, why);
    if (!a) copyFailed(why);
    return a.release();
}

Value fromHostArray(const tvArray_tag *a)
{
    if (!a) return Value();
    // Most module results are real double scalars, read with one question.
    double x;
    if (tvGetRealScalar(a, &x)) return Value::scalar(x);
    ValueBuilder builder;
    wire::CopyFault why = wire::CopyFault::NotMade;
    ValueNode v = wire::copyArray(wire::HostArrayView(a), builder, why);
    if (!ValueBuilder::made(v)) copyFailed(why);
    return v.take();
}

}  // namespace lang
