// The workspace: one slot per name, bound once per identifier of the tree,
// so that reading a variable in a loop costs no lookup by name.
#include <algorithm>
#include <utility>

#include "interpreter.h"
#include "slot_binding.h"

namespace lang {

// The workspace in use is the base one or a call's (user_calls.cpp).  Its
// vectors may be shorter than its map: a deeper call of the same function
// may have added a name since this one sized them.
int Interpreter::slotFor(const std::string &name)
{
    int slot = slotIn(*slotOf_, name);
    if (static_cast<size_t>(slot) >= slots_.size()) {
        slots_.resize(slotOf_->size());
        defined_.resize(slotOf_->size());
    }
    return slot;
}

// A name that is no variable yet gets its slot all the same: a call by
// that name then costs no lookup of the workspace either.  Out of line: a
// speed hint, measured with exec's (statements.cpp).
__attribute__((noinline)) int Interpreter::bindSlot(const Expr &ident)
{
    ident.slot = slotFor(ident.name);
    return ident.slot;
}


const Value *Interpreter::findVariable(std::string_view name) const
{
    auto it = slotOf_->find(std::string(name));
    if (it == slotOf_->end() || static_cast<size_t>(it->second) >= defined_.size() || !defined_[it->second])
        return nullptr;
    return &slots_[it->second];
}

void Interpreter::setVariable(std::string_view name, Value value)
{
    int slot = slotFor(std::string(name));
    slots_[slot] = std::move(value);
    defined_[slot] = 1;
}

std::vector<std::string> Interpreter::variableNames() const
{
    std::vector<std::string> names;
    for (const auto &[name, slot] : *slotOf_)
        if (static_cast<size_t>(slot) < defined_.size() && defined_[slot]) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

bool Interpreter::clearVariable(std::string_view name)
{
    auto it = slotOf_->find(std::string(name));
    if (it == slotOf_->end() || static_cast<size_t>(it->second) >= defined_.size() || !defined_[it->second])
        return false;
    slots_[it->second] = Value();
    defined_[it->second] = 0;
    return true;
}

std::optional<Value> Interpreter::takeVariable(std::string_view name)
{
    auto it = slotOf_->find(std::string(name));
    if (it == slotOf_->end() || static_cast<size_t>(it->second) >= defined_.size() || !defined_[it->second])
        return std::nullopt;
    Value taken = std::exchange(slots_[it->second], Value());
    defined_[it->second] = 0;
    return taken;
}

void Interpreter::clearAllVariables()
{
    for (size_t k = 0; k < slots_.size(); ++k) {
        slots_[k] = Value();
        defined_[k] = 0;
    }
}
}  // namespace lang
