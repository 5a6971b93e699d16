/*
 * Walks a function's tree and numbers its names from 0 in the order it meets them, writing the
 * slot into each identifier so that running code indexes a workspace directly. Parameters and
 * outputs get their slots before the body is walked, so their names in the body find the same
 * slots.
 */
#include "slot_binding.h"

#include <algorithm>

namespace lang {

namespace {

// The walk keeps its own list of what is left to visit: a tree as deep as
// the parser allows must not exhaust the stack here either.
class SlotBinder {
public:
    explicit SlotBinder(SlotMap &slots) : slots_(slots) {}

    void block(const Block &b)
    {
        for (const StmtPtr &s : b) statement(*s);
        drain();
    }

    void expression(const Expr &e)
    {
        pending_.push_back(&e);
        drain();
    }

    // Names seen in the order they were met, for an anonymous function's
    // captures.
    std::vector<std::string> seen;

private:
    SlotMap &slots_;
    std::vector<const Expr *> pending_;

    void statement(const Stmt &s)
    {
        // Expressions are just queued here; block() drains them after the last statement. As the
        // queue is taken from its end, slots do not follow the order of the source.
        if (s.expr) pending_.push_back(s.expr.get());
        for (const ExprPtr &t : s.targets)
            if (t) pending_.push_back(t.get());
        for (const Clause &c : s.clauses) {
            if (c.condition) pending_.push_back(c.condition.get());
            for (const StmtPtr &inner : c.body) statement(*inner);
        }
        for (const StmtPtr &inner : s.body) statement(*inner);
        for (const StmtPtr &inner : s.elseBody) statement(*inner);
        // The name that catches the error is no expression, so the drain would not find it.
        if (s.kind == StmtKind::TryCatch && !s.name.empty()) slotIn(slots_, s.name);
    }

    void drain()
    {
        while (!pending_.empty()) {
            const Expr *e = pending_.back();
            pending_.pop_back();
            // An anonymous function inside has a workspace of its own.
            if (e->kind == ExprKind::AnonFunc) continue;
            if (e->kind == ExprKind::Ident) {
                // Must be tested before slotIn adds the name. Parameters are in the map already,
                // so they never count as captures.
                if (slots_.find(e->name) == slots_.end()) seen.push_back(e->name);
                e->slot = slotIn(slots_, e->name);
            }
            for (const ExprPtr &k : e->kids) pending_.push_back(k.get());
            for (const auto &row : e->rows)
                for (const ExprPtr &item : row) pending_.push_back(item.get());
        }
    }
};

}  // namespace

int slotIn(SlotMap &slots, const std::string &name)
{
    auto it = slots.find(name);
    if (it != slots.end()) return it->second;
    int slot = static_cast<int>(slots.size());
    slots.emplace(name, slot);
    return slot;
}

void bindSlots(FunctionDef &f)
{
    // An ignored parameter "~" gets -1 and no slot, which keeps paramSlots in step with params.
    for (const std::string &p : f.params) f.paramSlots.push_back(p == "~" ? -1 : slotIn(f.slots, p));
    for (const std::string &o : f.outputs) f.outputSlots.push_back(slotIn(f.slots, o));
    SlotBinder binder(f.slots);
    binder.block(f.body);
    // Gives -1 for a name the body never mentions, so that a call can skip setting it.
    auto used = [&](const char *name) {
        auto it = f.slots.find(name);
        return it == f.slots.end() ? -1 : it->second;
    };
    f.narginSlot = used("nargin");
    f.nargoutSlot = used("nargout");
}

void bindSlots(AnonymousFunction &f)
{
    for (const std::string &p : f.params) f.paramSlots.push_back(p == "~" ? -1 : slotIn(f.slots, p));
    SlotBinder binder(f.slots);
    binder.expression(*f.body);
    for (const std::string &name : binder.seen) {
        f.freeNames.push_back(name);
        f.freeSlots.push_back(f.slots.at(name));
    }
}

}  // namespace lang
