// Statements: dispatch, loops, branches, error handling and commands.
// Assignment has a file of its own (assignment.cpp).
#include <cmath>

#include "convert.h"
#include "error.h"
#include "indexing.h"
#include "interpreter.h"
#include "ops.h"

namespace lang {

// The flag is cleared before the error is raised, so one interrupt ends one command; left set, it
// would also stop the next command at its first loop step.
void Interpreter::checkInterrupt()
{
    if (interrupted_.load(std::memory_order_relaxed)) {
        interrupted_.store(false);
        raise("Interrupted.");
    }
}

// Break and Continue travel up to the nearest loop, and Return to the call or script. A quit is
// turned into Return so that every loop around it unwinds too.
Flow Interpreter::execBlock(const Block &block)
{
    for (const StmtPtr &s : block) {
        Flow f = exec(*s);
        if (f != Flow::Normal) return f;
        if (quit_) return Flow::Return;
    }
    return Flow::Normal;
}

// Speed hint, measured with the interpreter's others (workspace.cpp,
// calls.cpp, user_calls.cpp) in bench/lang side by side: with those taken
// out, the steps of "for k = 1:1e5, y = 2 * k" took 23 ns against 20 and
// those of the scalar loop 25 against 22 on x86-64; with every speed hint
// of runtime/ taken out, both stayed within 2 % on i386.
__attribute__((always_inline)) inline Flow Interpreter::exec(const Stmt &s)
{
    // Kept for error reports: runBody and placesHere read the line from here when something fails.
    line_ = s.line;
    switch (s.kind) {
    case StmtKind::Expression: execExpression(s); return Flow::Normal;
    case StmtKind::Assign: execAssign(s); return Flow::Normal;
    case StmtKind::MultiAssign: execMultiAssign(s); return Flow::Normal;
    case StmtKind::If: return execIf(s);
    case StmtKind::For: return execFor(s);
    case StmtKind::While: return execWhile(s);
    case StmtKind::Switch: return execSwitch(s);
    case StmtKind::TryCatch: return execTry(s);
    case StmtKind::Break: return Flow::Break;
    case StmtKind::Continue: return Flow::Continue;
    case StmtKind::Return: return Flow::Return;
    case StmtKind::Command: execCommand(s); return Flow::Normal;
    }
    return Flow::Normal;
}

void Interpreter::display(const std::string &name, const Value &v) { print(displayValue(name, v, format_)); }

void Interpreter::execExpression(const Stmt &s)
{
    const Expr &e = *s.expr;
    // A plain variable is shown under its own name and leaves ans alone. An identifier that is no
    // variable goes on below as a call.
    if (e.kind == ExprKind::Ident) {
        if (const Value *v = variable(e)) {
            if (s.display) display(e.name, *v);
            return;
        }
    }
    std::vector<Value> out;
    // Asked for 0 results, a call may still give one, which becomes ans; when it gives none, ans
    // keeps its old value.
    evalMulti(e, 0, out);
    for (Value &v : out) {
        if (s.display) display("ans", v);
        setVariable("ans", std::move(v));
    }
}
Flow Interpreter::execFor(const Stmt &s)
{
    const Expr &var = *s.targets[0];
    // A negative slot means the name has not been bound yet; it is looked up once and kept in the
    // tree.
    if (var.slot < 0) var.slot = slotFor(var.name);
    auto bodyFlow = [&]() {
        Flow f = execBlock(s.body);
        return f;
    };
    const Expr &range = *s.expr;
    // A range with real scalar bounds is counted through without building its vector.
    if (range.kind == ExprKind::Range) {
        Value a = eval(*range.kids[0]);
        Value step = range.kids.size() == 3 ? eval(*range.kids[1]) : Value::scalar(1.0);
        Value b = eval(*range.kids.back());
        if (a.isRealScalar() && step.isRealScalar() && b.isRealScalar()) {
            double lo = a.scalarValue(), st = step.scalarValue(), hi = b.scalarValue();
            // The last value of k, so n + 1 passes run. For 0:0.1:0.3 the division gives
            // 2.9999999999999996, and the 1e-10 lifts it to 3, so 0.3 is not lost. A zero step or
            // a NaN gives -1 and no pass, as does 5:1, where n is -4.
            double n = (st == 0 || std::isnan(lo) || std::isnan(st) || std::isnan(hi)) ? -1
                                                                                       : std::floor((hi - lo) / st + 1e-10);
            if (std::isinf(n)) raise("The loop range is infinite.");
            for (double k = 0; k <= n; ++k) {
                checkInterrupt();
                // Computed from k each time, so rounding does not build up and an assignment to
                // the variable in the body does not change the passes.
                setScalar(var.slot, lo + k * st);
                Flow f = bodyFlow();
                if (f == Flow::Break) break;
                if (f == Flow::Return) return f;
            }
            return Flow::Normal;
        }
    }
    Value all = eval(range);
    if (all.isSparse()) all = toFull(all);
    // One pass per column: a 2-by-3 matrix has 6 / 2 = 3, a row of five has 5, and an empty value
    // none.
    uint64_t m = all.rows(), n = all.isEmpty() ? 0 : all.numel() / (m ? m : 1);
    for (uint64_t j = 0; j < n; ++j) {
        checkInterrupt();
        Value col = indexGet(all, {colonSubscript(), Value::scalar(static_cast<double>(j + 1))});
        // The slot is indexed afresh on each pass because the body may resize slots_.
        slots_[var.slot] = std::move(col);
        defined_[var.slot] = 1;
        Flow f = bodyFlow();
        if (f == Flow::Break) break;
        if (f == Flow::Return) return f;
    }
    return Flow::Normal;
}

Flow Interpreter::execWhile(const Stmt &s)
{
    while (evalCondition(*s.expr)) {
        checkInterrupt();
        // Continue needs no case of its own: the condition is simply tested again.
        Flow f = execBlock(s.body);
        if (f == Flow::Break) break;
        if (f == Flow::Return) return f;
    }
    return Flow::Normal;
}

Flow Interpreter::execIf(const Stmt &s)
{
    for (const Clause &c : s.clauses)
        if (evalCondition(*c.condition)) return execBlock(c.body);
    return execBlock(s.elseBody);
}

Flow Interpreter::execSwitch(const Stmt &s)
{
    Value subject = eval(*s.expr);
    auto matches = [&](const Value &option) {
        // Text matches text alone, so 'a' does not match 97. This test precedes the one for
        // empties, so '' does match ''.
        if (subject.isChar() || option.isChar())
            return subject.isChar() && option.isChar() && subject.text() == option.text();
        if (option.isEmpty() || subject.isEmpty()) return false;
        return isTrue(binaryOp(Op::Eq, subject, option));
    };
    for (const Clause &c : s.clauses) {
        Value option = eval(*c.condition);
        bool hit = false;
        // A cell stands for several options, and one matching item is enough.
        if (option.isCell()) {
            for (uint64_t k = 0; k < option.numel() && !hit; ++k) hit = matches(option.item(k));
        } else {
            hit = matches(option);
        }
        if (hit) return execBlock(c.body);
    }
    return execBlock(s.elseBody);
}

Flow Interpreter::execTry(const Stmt &s)
{
    // A throw skips the code that would have wound these two back, so they are restored by hand.
    // The workspace needs no such care: the destructors of the calls left behind have put it back
    // before the handler starts, and the error variable lands in the workspace of the try.
    size_t ends = ends_.size();
    int depth = scriptDepth_;
    try {
        return execBlock(s.body);
    } catch (const Error &e) {
        ends_.resize(ends);
        scriptDepth_ = depth;
        lastError_ = e.what();
        if (!s.name.empty()) setVariable(s.name, errorValue(e));
        return execBlock(s.elseBody);
    }
}

void Interpreter::execCommand(const Stmt &s)
{
    std::vector<Value> args;
    // The words are passed as text and never evaluated.
    for (const std::string &w : s.words) args.push_back(Value::string(w));
    std::vector<Value> out;
    callNamed(s.name, args, 0, out);
    for (Value &v : out) {
        if (s.display) display("ans", v);
        setVariable("ans", std::move(v));
    }
}
}  // namespace lang
