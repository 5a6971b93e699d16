// Assignment: to a variable, to several at once, and to parts of one
// (indexed, a cell's content, a field), growing what it writes into.
#include <algorithm>

#include "error.h"
#include "indexing.h"
#include "interpreter.h"
#include "names.h"

namespace lang {

namespace {

// Looks at the tree and not at a value: x(2) = [] is recognised, while x(2) = e with an empty e is
// an ordinary assignment.
bool isEmptyMatrixLiteral(const Expr &e) { return e.kind == ExprKind::Matrix && e.rows.empty(); }

}  // namespace

// One step of the left side with its indices or field name already evaluated. s(2).a{3} gives
// three: a Paren with 2, a Field named a and a Brace with 3. A dynamic field is stored as a Field,
// so assignChain has just three kinds to handle.
struct Interpreter::Accessor {
    ExprKind kind;
    std::vector<Value> args;
    std::string name;
};

// A whole variable takes the scalar shortcut or a direct call where it can;
// everything else is out of line, so that this step stays short.
void Interpreter::execAssign(const Stmt &s)
{
    const Expr &target = *s.targets[0];
    if (target.kind != ExprKind::Ident) {
        assignToPart(s);
        return;
    }
    // The slot is kept in the tree node, so a statement in a loop looks its name up only the first
    // time.
    if (target.slot < 0) target.slot = slotFor(target.name);
    const Expr &rhs = *s.expr;
    double x;
    // The shortcut is tried only for arithmetic operators. When scalarArithmetic declines, the
    // right side is a Binary and not a Paren, so the next branch goes straight to assignValue,
    // which evaluates it in full. A Paren goes there too when assignCall returns false.
    if (rhs.kind == ExprKind::Binary && isArithmetic(rhs.op) && scalarArithmetic(rhs, x)) setScalar(target.slot, x);
    else if (rhs.kind != ExprKind::Paren || !assignCall(target.slot, rhs)) assignValue(target.slot, rhs);
    if (s.display) display(target.name, slots_[target.slot]);
}

void Interpreter::assignValue(int slot, const Expr &rhs)
{
    // Evaluated before the slot is touched: an error leaves this slot unwritten, and the slot is
    // indexed only afterwards, in case the evaluation added names to the workspace.
    Value v = eval(rhs);
    slots_[slot] = std::move(v);
    defined_[slot] = 1;
}

// Assigns to an indexed part or a field, or deletes elements, then shows the whole variable and
// not just the part that changed.
void Interpreter::assignToPart(const Stmt &s)
{
    const Expr &target = *s.targets[0];
    // Only parentheses as the last step delete: x(2) = [] removes an element, while c{2} = [] and
    // s.a = [] store an empty value.
    bool deleting = isEmptyMatrixLiteral(*s.expr) && target.kind == ExprKind::Paren;
    Value rhs = deleting ? Value() : eval(*s.expr);
    assignTo(target, std::move(rhs), deleting);
    if (s.display) display(rootName(target), *findVariable(rootName(target)));
}

// Asks for as many results as there are targets and assigns them from left to right. Each target's
// indices are evaluated when its turn comes, so in [k, x(k)] = f() the index is the new k. An
// error at one target leaves those before it assigned.
void Interpreter::execMultiAssign(const Stmt &s)
{
    std::vector<Value> out;
    int n = static_cast<int>(s.targets.size());
    evalMulti(*s.expr, n, out);
    if (static_cast<int>(out.size()) < n) {
        // Trailing '~' targets need no result. [a, ~] with one result lowers needed from 2 to 1
        // and passes; [~, b] with one result keeps it at 2 and raises the error.
        int needed = n;
        while (needed > 0 && !s.targets[needed - 1]) --needed;
        if (static_cast<int>(out.size()) < needed)
            raise("Too many output arguments: " + std::to_string(n) + " asked for, " + std::to_string(out.size()) +
                  " given.");
    }
    // Stops at the shorter of the two lists, since results may be missing for trailing '~'
    // targets.
    for (int k = 0; k < n && k < static_cast<int>(out.size()); ++k) {
        if (!s.targets[k]) continue;
        assignTo(*s.targets[k], std::move(out[k]), false);
    }
    // Shown only once everything is assigned, so [a, a] = f() shows the final value both times.
    if (!s.display) return;
    for (int k = 0; k < n && k < static_cast<int>(out.size()); ++k)
        if (s.targets[k]) display(rootName(*s.targets[k]), *findVariable(rootName(*s.targets[k])));
}

std::string Interpreter::rootName(const Expr &target) const
{
    // Follows the bases inwards to the identifier, from s(2).a to s. The target must end in one;
    // collectAccessors has checked that before assignTo calls this.
    const Expr *e = &target;
    while (e->kind != ExprKind::Ident) e = e->kids[0].get();
    return e->name;
}

// Collects the steps of the left side in the order they apply. The tree holds the last step
// outermost: s(2).a is a Field around a Paren around an Ident, so the walk finds the field first
// and the list is reversed at the end.
void Interpreter::collectAccessors(const Expr &target, std::vector<const Expr *> &chain)
{
    const Expr *e = &target;
    while (e->kind != ExprKind::Ident) {
        if (e->kind != ExprKind::Paren && e->kind != ExprKind::Brace && e->kind != ExprKind::Field &&
            e->kind != ExprKind::DynField)
            raise("The left side of '=' is not something that can be assigned to.");
        chain.push_back(e);
        e = e->kids[0].get();
    }
    std::reverse(chain.begin(), chain.end());
}

// Works in two passes. The first evaluates every index and field name against the variable's
// present value, without changing it; the second takes the value out of its slot, has assignChain
// write into it and puts it back. An error in an index is therefore raised before the variable is
// touched.
void Interpreter::assignTo(const Expr &target, Value rhs, bool deleting)
{
    std::vector<const Expr *> exprs;
    collectAccessors(target, exprs);
    std::string name = rootName(target);
    const Value *current = findVariable(name);
    // The cursor follows the left side step by step and is what 'end' refers to: in s.a(end + 1) =
    // 5 it is s first, then the value of s.a when the index is evaluated.
    Value cursor = current ? *current : Value();
    bool cursorKnown = current != nullptr;
    std::vector<Accessor> chain;
    for (const Expr *e : exprs) {
        Accessor a;
        a.kind = e->kind == ExprKind::DynField ? ExprKind::Field : e->kind;
        if (e->kind == ExprKind::Field) a.name = e->name;
        else if (e->kind == ExprKind::DynField) {
            Value n = eval(*e->kids[1]);
            if (!n.isChar()) raise("A dynamic field name must be text.");
            a.name = n.text();
            if (!isValidName(a.name)) raise("'" + a.name + "' is not a valid field name.");
        } else {
            // Passes the part reached so far, not the whole variable, as the value that 'end' is
            // measured on.
            evalArgs(*e, &cursor, a.args);
        }
        // The part reached so far, for an 'end' further down; none follows
        // the last accessor (indexing past the end there, as every append
        // does, would only raise an error to be caught).
        if (cursorKnown && e != exprs.back()) {
            try {
                if (a.kind == ExprKind::Field) {
                    // A field can be followed only through a single struct record. A missing
                    // field, or a value that is no struct, makes the rest unknown and is no error
                    // here, since the assignment may be about to create it.
                    int f = cursor.isStruct() && cursor.numel() == 1 ? cursor.fieldIndex(a.name) : -1;
                    cursorKnown = f >= 0;
                    // The field lives inside the cursor, so it is copied to a value of its own
                    // before the cursor is replaced.
                    if (cursorKnown) cursor = Value(cursor.field(0, f));
                } else {
                    Value part = indexGet(cursor, a.args);
                    if (a.kind == ExprKind::Brace) {
                        // Only a brace index that picks exactly one cell can be followed further.
                        cursorKnown = part.isCell() && part.numel() == 1;
                        if (cursorKnown) cursor = Value(part.item(0));
                    } else {
                        cursor = std::move(part);
                    }
                }
            } catch (const Error &) {
                // A position that does not exist yet, such as s(3).a(1) = 5 with two records,
                // raises here. That is a normal way to grow an array, so the error only ends the
                // tracking.
                cursorKnown = false;
            }
        }
        // From here on 'end' is measured on an empty value, while the remaining indices are still
        // evaluated.
        if (!cursorKnown) cursor = Value();
        chain.push_back(std::move(a));
    }
    cursor = Value();  // so that the variable's payload is not shared while it is written
    int slot = slotFor(name);
    // Moved out and not copied, so that assignChain can write into the payload in place. A name
    // without a value starts from an empty one.
    Value work = defined_[slot] ? std::move(slots_[slot]) : Value();
    try {
        assignChain(work, chain, 0, rhs, deleting);
    } catch (...) {
        // The slot was emptied by the move, so the value goes back before the error travels on. A
        // name that had no value stays undefined.
        if (defined_[slot]) slots_[slot] = std::move(work);
        throw;
    }
    slots_[slot] = std::move(work);
    // Set only after the whole chain has succeeded, so a failed assignment defines no new
    // variable.
    defined_[slot] = 1;
}

// Writes rhs at the end of the chain, one container for each level. A level makes the container if
// it is empty, grows it, moves the child out, recurses into it and moves it back, so the child is
// not shared with its container while it is written. For s(2).a{3} = 7 the Paren and the Field are
// taken together, the Brace comes next with at = 2, and at = 3 stores the 7.
void Interpreter::assignChain(Value &target, std::vector<Accessor> &chain, size_t at, Value &rhs, bool deleting)
{
    if (at == chain.size()) {
        // No steps are left: whatever stood here is replaced as a whole, whatever its class.
        target = std::move(rhs);
        return;
    }
    Accessor &a = chain[at];
    bool last = at + 1 == chain.size();
    if (a.kind == ExprKind::Paren) {
        if (last) {
            // Parentheses as the last step work on the elements of the array itself, so there is
            // no child to move out.
            if (deleting) indexDelete(target, a.args);
            else indexSet(target, a.args, rhs);
            return;
        }
        // Rejects forms such as c(2){1} = 5 and x(1)(2) = 5. It also guarantees that the next step
        // has the field name used below.
        if (chain[at + 1].kind != ExprKind::Field)
            raise("Only a field may follow ()-indexing on the left side of '='.");
        // An empty value of another class may turn into a struct array, so that s(2).a = 1 works
        // on a new name. A value that holds elements is never converted and raises the error
        // below.
        if (target.isEmpty() && !target.isStruct()) target = Value::structArray(Dims(0, 0), {});
        if (!target.isStruct()) raise(std::string("Field assignment to a ") + target.className() + " value.");
        Dims grown;
        // The positions count from zero, and grown receives the size that the target needs to hold
        // them. Growing waits until exactly one position is confirmed, so s([1 2]).a = 5 raises
        // before the array has changed size.
        std::vector<uint64_t> pos = linearPositions(target, a.args, true, grown);
        if (pos.size() != 1) raise("Field assignment needs exactly one struct record on the left side.");
        growTo(target, grown);
        // Gives the target a payload of its own before anything is added or moved out of it;
        // otherwise other values sharing that payload would change too.
        target.makeUnique();
        // Called whether or not the field is there already; the index it returns is used in both
        // cases.
        int f = target.addField(chain[at + 1].name);
        Value &slot = target.field(pos[0], f);
        Value inner = std::move(slot);
        // Goes on by two steps, because the field after the parentheses has been dealt with here.
        assignChain(inner, chain, at + 2, rhs, deleting);
        target.field(pos[0], f) = std::move(inner);
        return;
    }
    if (a.kind == ExprKind::Brace) {
        // An empty value that is no cell becomes a 0x0 cell, so that c{2} = 1 works on a new name
        // or after c = []. A number or a text with elements raises the error below.
        if (target.isEmpty() && !target.isCell()) target = Value::cell(Dims(0, 0));
        if (!target.isCell())
            raise(std::string("Brace indexing is not supported for ") + target.className() + " values.");
        Dims grown;
        std::vector<uint64_t> pos = linearPositions(target, a.args, true, grown);
        if (pos.size() != 1) raise("Brace assignment needs exactly one cell on the left side.");
        growTo(target, grown);
        target.makeUnique();
        // The child is moved out and moved back after the recursion. A copy would share its
        // payload with the one in the cell and force a duplicate on writing.
        Value inner = std::move(target.item(pos[0]));
        if (last && deleting) inner = Value();
        else assignChain(inner, chain, at + 1, rhs, deleting);
        target.item(pos[0]) = std::move(inner);
        return;
    }
    // Field
    if (target.isEmpty() && !target.isStruct()) target = Value::structArray(Dims(1, 1), {});
    // By now an empty value of another class has become a 1x1 struct, so only a value with
    // elements fails here.
    if (!target.isStruct())
        raise(std::string("Field assignment is not supported for ") + target.className() + " values.");
    // A field without an index needs exactly one record. An empty struct array fails as well,
    // since the conversion above leaves structs alone.
    if (target.numel() != 1)
        raise("Field assignment to a " + target.dims().text() + " struct array needs an index, as in s(2)." + a.name +
              ".");
    target.makeUnique();
    // A new field is added before the child is taken, so the recursion starts from whatever value
    // addField gave it.
    int f = target.addField(a.name);
    Value inner = std::move(target.field(0, f));
    if (last && deleting) inner = Value();
    else assignChain(inner, chain, at + 1, rhs, deleting);
    target.field(0, f) = std::move(inner);
}

}  // namespace lang
