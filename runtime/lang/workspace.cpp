// The workspace: one slot per name, bound once per identifier of the tree,
// so that reading a variable in a loop costs no lookup by name.
#include <algorithm>
#include <utility>

#include "interpreter.h"

namespace lang {

int Interpreter::slotFor(const std::string &name)
{
    auto it = slotOf_.find(name);
    if (it != slotOf_.end()) return it->second;
    int slot = static_cast<int>(slots_.size());
    slots_.emplace_back();
    defined_.push_back(0);
    slotOf_.emplace(name, slot);
    return slot;
}

// Overwrites a variable with a real scalar, in place when it is one.
void Interpreter::setScalar(int slot, double v)
{
    Value &dst = slots_[slot];
    if (defined_[slot] && dst.isRealScalar()) dst.setRealScalar(v);
    else dst = Value::scalar(v);
    defined_[slot] = 1;
}

// A name that is no variable yet gets its slot all the same: a call by
// that name then costs no lookup of the workspace either.
__attribute__((noinline)) int Interpreter::bindSlot(const Expr &ident)
{
    ident.slot = slotFor(ident.name);
    return ident.slot;
}


const Value *Interpreter::findVariable(std::string_view name) const
{
    auto it = slotOf_.find(std::string(name));
    if (it == slotOf_.end() || !defined_[it->second]) return nullptr;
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
    for (const auto &[name, slot] : slotOf_)
        if (defined_[slot]) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

bool Interpreter::clearVariable(std::string_view name)
{
    auto it = slotOf_.find(std::string(name));
    if (it == slotOf_.end() || !defined_[it->second]) return false;
    slots_[it->second] = Value();
    defined_[it->second] = 0;
    return true;
}

std::optional<Value> Interpreter::takeVariable(std::string_view name)
{
    auto it = slotOf_.find(std::string(name));
    if (it == slotOf_.end() || !defined_[it->second]) return std::nullopt;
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
