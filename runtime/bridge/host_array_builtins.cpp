// tvstats: the array library's live counts, for module authors who look
// for what their modules leave behind.  A count that grows from one call
// of a module to the next is a leak.
#include "../tv/tvhost.h"
#include "bridge.h"
#include "../lang/builtins.h"

namespace lang {

namespace {

std::vector<Value> tvstats(Context &ctx, std::vector<Value> &args, int nargout)
{
    checkArgCount(args, 0, 0, "tvstats");
    const size_t arrays = tvLiveArrayCount(), blocks = tvLiveBlockCount();
    if (nargout == 0) {
        ctx.print("Live host arrays: " + std::to_string(arrays) + "\nLive memory blocks: " + std::to_string(blocks) +
                  "\n");
        return {};
    }
    Value counts = Value::structArray(Dims(1, 1), {"arrays", "blocks"});
    counts.field(0, 0) = Value::scalar(static_cast<double>(arrays));
    counts.field(0, 1) = Value::scalar(static_cast<double>(blocks));
    return {counts};
}

}  // namespace

void registerHostArrayBuiltins() { registerBuiltin("tvstats", tvstats, CommandSyntax::Allowed); }

}  // namespace lang
