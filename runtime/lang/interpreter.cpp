#include "interpreter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "builtins.h"
#include "concat.h"
#include "convert.h"
#include "error.h"
#include "indexing.h"
#include "ops.h"
#include "parser.h"

namespace lang {

namespace {

constexpr int kMaxScriptDepth = 64;
constexpr int kMaxCallDepth = 64;

// Counts a call in progress for as long as it lasts; a call beyond the
// deepest allowed is refused before it starts.
class CallDepth {
public:
    explicit CallDepth(int &depth) : depth_(depth)
    {
        if (depth_ >= kMaxCallDepth) raise("Calls are nested too deeply.");
        ++depth_;
    }
    ~CallDepth() { --depth_; }
    CallDepth(const CallDepth &) = delete;
    CallDepth &operator=(const CallDepth &) = delete;

private:
    int &depth_;
};

// Names that core commands and registered built-ins accept in command form.
bool isCommandWord(std::string_view name)
{
    static constexpr const char *kCore[] = {"whos", "who", "clear", "close", "cd", "format", "hold",
                                            "help", "clc", "more", "warning", "disp"};
    for (const char *c : kCore)
        if (name == c) return true;
    const BuiltinEntry *b = findBuiltin(name);
    return b && b->commandSyntax == CommandSyntax::Allowed;
}

bool isEmptyMatrixLiteral(const Expr &e) { return e.kind == ExprKind::Matrix && e.rows.empty(); }

}  // namespace

struct Interpreter::Accessor {
    ExprKind kind;
    std::vector<Value> args;
    std::string name;
};

Interpreter::Interpreter()
    : out_([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); std::fflush(stdout); }),
      tic_(std::chrono::steady_clock::now())
{
}

Interpreter::~Interpreter() = default;

void Interpreter::print(std::string_view text)
{
    if (out_) out_(text);
}

void Interpreter::warn(std::string_view message) { report("Warning: " + std::string(message) + "\n"); }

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

void Interpreter::clearAllVariables()
{
    for (size_t k = 0; k < slots_.size(); ++k) {
        slots_[k] = Value();
        defined_[k] = 0;
    }
}

std::vector<Value> Interpreter::callFunction(std::string_view name, std::vector<Value> args, int nargout)
{
    std::vector<Value> out;
    callNamed(std::string(name), args, nargout, out);
    return out;
}

// ---- running text ----

bool Interpreter::evalText(std::string_view text)
{
    interrupted_.store(false);
    try {
        execText(text);
        return true;
    } catch (const Error &e) {
        lastError_ = e.what();
    } catch (const std::bad_alloc &) {
        lastError_ = "Out of memory.";
    } catch (const std::length_error &) {
        lastError_ = "Out of memory: the array is too large.";
    }
    ends_.clear();
    scriptDepth_ = 0;
    callDepth_ = 0;
    report("Error: " + lastError_ + "\n");
    return false;
}

void Interpreter::execText(std::string_view text)
{
    Block program = parse(text, isCommandWord);
    Flow f = execBlock(program);
    (void)f;
}

bool Interpreter::runScriptFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        lastError_ = "Cannot open the script file '" + path + "'.";
        report("Error: " + lastError_ + "\n");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return evalText(ss.str());
}

std::string Interpreter::findScript(std::string_view name) const
{
    namespace fs = std::filesystem;
    std::string file = std::string(name) + ".tks";
    std::error_code ec;
    if (fs::is_regular_file(fs::path(file), ec)) return file;
    for (const std::string &dir : path_) {
        fs::path p = fs::path(dir) / file;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return "";
}

void Interpreter::runScript(const std::string &name, const std::string &file)
{
    if (scriptDepth_ >= kMaxScriptDepth) raise("Script '" + name + "' calls itself too deeply.");
    std::ifstream in(file, std::ios::binary);
    if (!in) raise("Cannot open the script file '" + file + "'.");
    std::stringstream ss;
    ss << in.rdbuf();
    Block program = parse(ss.str(), isCommandWord);
    ++scriptDepth_;
    try {
        execBlock(program);
    } catch (...) {
        --scriptDepth_;
        throw;
    }
    --scriptDepth_;
}

// ---- statements ----

void Interpreter::checkInterrupt()
{
    if (interrupted_.load(std::memory_order_relaxed)) {
        interrupted_.store(false);
        raise("Interrupted.");
    }
}

Flow Interpreter::execBlock(const Block &block)
{
    for (const StmtPtr &s : block) {
        Flow f = exec(*s);
        if (f != Flow::Normal) return f;
        if (quit_) return Flow::Return;
    }
    return Flow::Normal;
}

__attribute__((always_inline)) inline Flow Interpreter::exec(const Stmt &s)
{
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
    if (e.kind == ExprKind::Ident) {
        if (const Value *v = variable(e)) {
            if (s.display) display(e.name, *v);
            return;
        }
    }
    std::vector<Value> out;
    evalMulti(e, 0, out);
    for (Value &v : out) {
        if (s.display) display("ans", v);
        setVariable("ans", std::move(v));
    }
}

void Interpreter::execAssign(const Stmt &s)
{
    const Expr &target = *s.targets[0];
    bool deleting = isEmptyMatrixLiteral(*s.expr) && target.kind == ExprKind::Paren;
    if (target.kind == ExprKind::Ident) {
        if (target.slot < 0) target.slot = slotFor(target.name);
        double x;
        if (s.expr->kind == ExprKind::Binary && s.expr->op <= Op::ElPow && scalarOperand(*s.expr, x)) {
            setScalar(target.slot, x);
            if (s.display) display(target.name, slots_[target.slot]);
            return;
        }
        if (s.expr->kind != ExprKind::Paren || !assignModuleCall(target.slot, *s.expr)) {
            Value v = eval(*s.expr);
            slots_[target.slot] = std::move(v);
            defined_[target.slot] = 1;
        }
        if (s.display) display(target.name, slots_[target.slot]);
        return;
    }
    Value rhs = deleting ? Value() : eval(*s.expr);
    assignTo(target, std::move(rhs), deleting);
    if (s.display) display(rootName(target), *findVariable(rootName(target)));
}

void Interpreter::execMultiAssign(const Stmt &s)
{
    std::vector<Value> out;
    int n = static_cast<int>(s.targets.size());
    evalMulti(*s.expr, n, out);
    if (static_cast<int>(out.size()) < n) {
        int needed = n;
        while (needed > 0 && !s.targets[needed - 1]) --needed;
        if (static_cast<int>(out.size()) < needed)
            raise("Too many output arguments: " + std::to_string(n) + " asked for, " + std::to_string(out.size()) +
                  " given.");
    }
    for (int k = 0; k < n && k < static_cast<int>(out.size()); ++k) {
        if (!s.targets[k]) continue;
        assignTo(*s.targets[k], std::move(out[k]), false);
    }
    if (!s.display) return;
    for (int k = 0; k < n && k < static_cast<int>(out.size()); ++k)
        if (s.targets[k]) display(rootName(*s.targets[k]), *findVariable(rootName(*s.targets[k])));
}

Flow Interpreter::execFor(const Stmt &s)
{
    const Expr &var = *s.targets[0];
    if (var.slot < 0) var.slot = slotFor(var.name);
    auto bodyFlow = [&]() {
        Flow f = execBlock(s.body);
        return f;
    };
    const Expr &range = *s.expr;
    if (range.kind == ExprKind::Range) {
        Value a = eval(*range.kids[0]);
        Value step = range.kids.size() == 3 ? eval(*range.kids[1]) : Value::scalar(1.0);
        Value b = eval(*range.kids.back());
        if (a.isRealScalar() && step.isRealScalar() && b.isRealScalar()) {
            double lo = a.scalarValue(), st = step.scalarValue(), hi = b.scalarValue();
            double n = (st == 0 || std::isnan(lo) || std::isnan(st) || std::isnan(hi)) ? -1
                                                                                       : std::floor((hi - lo) / st + 1e-10);
            if (std::isinf(n)) raise("The loop range is infinite.");
            for (double k = 0; k <= n; ++k) {
                checkInterrupt();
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
    uint64_t m = all.rows(), n = all.isEmpty() ? 0 : all.numel() / (m ? m : 1);
    for (uint64_t j = 0; j < n; ++j) {
        checkInterrupt();
        Value col = indexGet(all, {colonSubscript(), Value::scalar(static_cast<double>(j + 1))});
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
        if (subject.isChar() || option.isChar())
            return subject.isChar() && option.isChar() && subject.text() == option.text();
        if (option.isEmpty() || subject.isEmpty()) return false;
        return isTrue(binaryOp(Op::Eq, subject, option));
    };
    for (const Clause &c : s.clauses) {
        Value option = eval(*c.condition);
        bool hit = false;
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
    size_t ends = ends_.size();
    int depth = scriptDepth_;
    try {
        return execBlock(s.body);
    } catch (const Error &e) {
        ends_.resize(ends);
        scriptDepth_ = depth;
        lastError_ = e.what();
        if (!s.name.empty()) {
            Value err = Value::structArray(Dims(1, 1), {"message", "identifier"});
            err.field(0, 0) = Value::string(e.what());
            err.field(0, 1) = Value::string("");
            setVariable(s.name, std::move(err));
        }
        return execBlock(s.elseBody);
    }
}

void Interpreter::execCommand(const Stmt &s)
{
    std::vector<Value> args;
    for (const std::string &w : s.words) args.push_back(Value::string(w));
    std::vector<Value> out;
    callNamed(s.name, args, 0, out);
    for (Value &v : out) {
        if (s.display) display("ans", v);
        setVariable("ans", std::move(v));
    }
}

// ---- expressions ----

bool Interpreter::evalCondition(const Expr &e)
{
    double x, y;
    if (e.kind == ExprKind::Binary && e.op >= Op::Eq && e.op <= Op::Ge && scalarOperand(*e.kids[0], x) &&
        scalarOperand(*e.kids[1], y)) {
        switch (e.op) {
        case Op::Eq: return x == y;
        case Op::Ne: return x != y;
        case Op::Lt: return x < y;
        case Op::Le: return x <= y;
        case Op::Gt: return x > y;
        default: return x >= y;
        }
    }
    Value v = eval(e);
    return isTrue(v);
}

Value Interpreter::eval(const Expr &e)
{
    switch (e.kind) {
    case ExprKind::Number:
        if (e.imag) return Value::complexScalar(0.0, e.number);
        return Value::scalar(e.number);
    case ExprKind::String: return Value::string(e.name);
    case ExprKind::Ident:
        if (const Value *v = variable(e)) return *v;
        break;
    case ExprKind::Binary: {
        double x, y;
        if (e.op <= Op::ElPow && scalarOperand(e, x)) return Value::scalar(x);
        if (e.op >= Op::Eq && e.op <= Op::Ge && scalarOperand(*e.kids[0], x) && scalarOperand(*e.kids[1], y))
            return binaryOp(e.op, Value::scalar(x), Value::scalar(y));
        if (e.op == Op::AndAnd || e.op == Op::OrOr) {
            Value a = eval(*e.kids[0]);
            if (!a.isScalar() && !a.isEmpty())
                raise(std::string("Operands of '") + opSymbol(e.op) + "' must be convertible to logical scalars.");
            bool left = !a.isEmpty() && isTrue(a);
            if (e.op == Op::AndAnd && !left) return Value::logical(false);
            if (e.op == Op::OrOr && left) return Value::logical(true);
            Value b = eval(*e.kids[1]);
            if (!b.isScalar() && !b.isEmpty())
                raise(std::string("Operands of '") + opSymbol(e.op) + "' must be convertible to logical scalars.");
            return Value::logical(!b.isEmpty() && isTrue(b));
        }
        Value a = eval(*e.kids[0]);
        Value b = eval(*e.kids[1]);
        return binaryOp(e.op, std::move(a), std::move(b));
    }
    case ExprKind::Unary:
        if (e.name == "()") return eval(*e.kids[0]);
        return unaryOp(e.op, eval(*e.kids[0]));
    case ExprKind::Range: return evalRange(e);
    case ExprKind::Matrix: return evalMatrix(e, false);
    case ExprKind::CellLit: return evalMatrix(e, true);
    case ExprKind::Colon: return colonSubscript();
    case ExprKind::End: return evalEnd();
    default: break;
    }
    std::vector<Value> out = std::move(spareResults_);
    out.clear();
    evalMulti(e, 1, out);
    if (out.empty()) {
        if (e.kind == ExprKind::Brace || e.kind == ExprKind::Field)
            raise("The expression gives no value (an empty list).");
        raise("The expression gives no value: '" + (e.kind == ExprKind::Ident ? e.name : e.kids[0]->name) +
              "' returns nothing.");
    }
    Value first = std::move(out[0]);
    out.clear();
    spareResults_ = std::move(out);
    return first;
}

// Real double scalars all the way down: the value is computed without a
// single Value being made on the way.
bool Interpreter::scalarOperand(const Expr &e, double &out)
{
    switch (e.kind) {
    case ExprKind::Number:
        out = e.number;
        return !e.imag;
    case ExprKind::Ident: {
        const Value *v = variable(e);
        if (!v || !v->isRealScalar()) return false;
        out = v->realScalar();
        return true;
    }
    case ExprKind::Unary:
        if (e.name == "()") return scalarOperand(*e.kids[0], out);
        if (e.op != Op::Neg || !scalarOperand(*e.kids[0], out)) return false;
        out = -out;
        return true;
    case ExprKind::Binary: {
        double x, y;
        if (e.op > Op::ElPow || !scalarOperand(*e.kids[0], x) || !scalarOperand(*e.kids[1], y)) return false;
        switch (e.op) {
        case Op::Add: out = x + y; return true;
        case Op::Sub: out = x - y; return true;
        case Op::Mul:
        case Op::ElMul: out = x * y; return true;
        case Op::Div:
        case Op::ElDiv: out = x / y; return true;
        case Op::LeftDiv:
        case Op::ElLeftDiv: out = y / x; return true;
        default:
            if (x < 0 && y != std::floor(y)) return false;
            out = std::pow(x, y);
            return true;
        }
    }
    default: return false;
    }
}

Value Interpreter::evalEnd() const
{
    if (ends_.empty()) raise("'end' is only valid inside an index.");
    const EndContext &c = ends_.back();
    const Dims &d = c.value.dims();
    if (c.count == 1) return Value::scalar(static_cast<double>(c.value.numel()));
    if (c.position + 1 < c.count) return Value::scalar(static_cast<double>(d[static_cast<int>(c.position)]));
    uint64_t rest = 1;
    for (int k = static_cast<int>(c.position); k < d.count; ++k) rest *= d.size[k];
    return Value::scalar(static_cast<double>(rest));
}

Value Interpreter::evalRange(const Expr &e)
{
    Value a = eval(*e.kids[0]);
    Value step = e.kids.size() == 3 ? eval(*e.kids[1]) : Value::scalar(1.0);
    Value b = eval(*e.kids.back());
    for (const Value *v : {&a, &step, &b}) {
        if (v->isEmpty()) return Value::matrix(1, 0);
        if (!(v->isNumeric() || v->isLogical() || v->isChar()) || v->isComplex())
            raise("Range ends and steps must be real numbers.");
    }
    double lo = a.scalarValue(), st = step.scalarValue(), hi = b.scalarValue();
    if (std::isnan(lo) || std::isnan(st) || std::isnan(hi) || st == 0 || (st > 0 && lo > hi) || (st < 0 && lo < hi))
        return Value::matrix(1, 0);
    double n = std::floor((hi - lo) / st + 1e-10) + 1;
    if (n > 2e9) raise("The range " + std::to_string(lo) + ":" + std::to_string(hi) + " is too long.");
    uint64_t count = static_cast<uint64_t>(n);
    ClassId cls = isIntegerClass(a.classId()) ? a.classId() : isIntegerClass(b.classId()) ? b.classId()
                                                                                          : ClassId::Double;
    if (a.isChar() && b.isChar()) cls = ClassId::Char;
    Value r = Value::uninitialized(Dims(1, count), ClassId::Double);
    double *p = r.re();
    for (uint64_t k = 0; k < count; ++k) p[k] = lo + static_cast<double>(k) * st;
    if (cls != ClassId::Double) return convertClass(r, cls);
    return r;
}

Value Interpreter::evalMatrix(const Expr &e, bool cellLiteral)
{
    std::vector<std::vector<Value>> rows;
    rows.reserve(e.rows.size());
    for (const auto &row : e.rows) {
        std::vector<Value> items;
        for (const ExprPtr &item : row) {
            std::vector<Value> vals;
            if (item->kind == ExprKind::Brace || item->kind == ExprKind::Field) evalMulti(*item, 1, vals);
            else vals.push_back(eval(*item));
            // In braces every element becomes one cell, a cell included.
            for (Value &v : vals) {
                if (!cellLiteral) {
                    items.push_back(std::move(v));
                    continue;
                }
                Value c = Value::cell(Dims(1, 1));
                c.item(0) = std::move(v);
                items.push_back(std::move(c));
            }
        }
        rows.push_back(std::move(items));
    }
    if (rows.empty()) return cellLiteral ? Value::cell(Dims(0, 0)) : Value();
    return buildMatrix(rows);
}

void Interpreter::evalArgs(const Expr &call, const Value *endTarget, std::vector<Value> &out)
{
    size_t n = call.kids.size() - 1;
    out.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const Expr &arg = *call.kids[k + 1];
        if (endTarget) ends_.push_back({*endTarget, k, n});
        try {
            if (arg.kind == ExprKind::Brace || arg.kind == ExprKind::Field) {
                std::vector<Value> vals;
                evalMulti(arg, 1, vals);
                for (Value &v : vals) out.push_back(std::move(v));
            } else {
                out.push_back(eval(arg));
            }
        } catch (...) {
            if (endTarget) ends_.pop_back();
            throw;
        }
        if (endTarget) ends_.pop_back();
    }
}

void Interpreter::evalParen(const Expr &e, int nargout, std::vector<Value> &out)
{
    const Expr &base = *e.kids[0];
    if (base.kind == ExprKind::Ident) {
        if (const Value *v = variable(base)) {
            // Fast path: v(k) with a real scalar k.
            if (e.kids.size() == 2 && e.kids[1]->kind != ExprKind::End && e.kids[1]->kind != ExprKind::Colon &&
                e.kids[1]->kind != ExprKind::Brace && e.kids[1]->kind != ExprKind::Field) {
                Value target = *v;
                ends_.push_back({target, 0, 1});
                Value k;
                try {
                    k = eval(*e.kids[1]);
                } catch (...) {
                    ends_.pop_back();
                    throw;
                }
                ends_.pop_back();
                out.push_back(indexGet(target, {k}));
                return;
            }
            Value target = *v;
            std::vector<Value> args;
            evalArgs(e, &target, args);
            out.push_back(indexGet(target, args));
            return;
        }
        std::vector<Value> args = std::move(spareArgs_);
        args.clear();
        evalArgs(e, nullptr, args);
        callNamed(base, args, nargout, out);
        args.clear();
        spareArgs_ = std::move(args);
        return;
    }
    Value target = eval(base);
    std::vector<Value> args;
    evalArgs(e, &target, args);
    out.push_back(indexGet(target, args));
}

void Interpreter::evalFields(const Expr &e, std::vector<Value> &out)
{
    std::vector<Value> bases;
    evalMulti(*e.kids[0], 1, bases);
    std::string name = e.name;
    if (e.kind == ExprKind::DynField) {
        Value n = eval(*e.kids[1]);
        if (!n.isChar()) raise("A dynamic field name must be text.");
        name = n.text();
    }
    for (const Value &b : bases) {
        if (!b.isStruct())
            raise(std::string("Dot indexing is not supported for ") + b.className() + " values (field '" + name + "').");
        int f = b.fieldIndex(name);
        if (f < 0) raise("Reference to a non-existent field '" + name + "'.");
        for (uint64_t k = 0; k < b.numel(); ++k) out.push_back(b.field(k, f));
    }
}

void Interpreter::evalMulti(const Expr &e, int nargout, std::vector<Value> &out)
{
    switch (e.kind) {
    case ExprKind::Ident: {
        if (const Value *v = variable(e)) {
            out.push_back(*v);
            return;
        }
        std::vector<Value> none;
        callNamed(e, none, nargout, out);
        return;
    }
    case ExprKind::Paren: evalParen(e, nargout, out); return;
    case ExprKind::Brace: {
        Value target = eval(*e.kids[0]);
        if (!target.isCell())
            raise(std::string("Brace indexing is not supported for ") + target.className() + " values.");
        std::vector<Value> args;
        evalArgs(e, &target, args);
        Value part = indexGet(target, args);
        for (uint64_t k = 0; k < part.numel(); ++k) out.push_back(part.item(k));
        return;
    }
    case ExprKind::Field:
    case ExprKind::DynField: evalFields(e, out); return;
    default: out.push_back(eval(e)); return;
    }
}

// The old loader's modules go with it: lookups cached under it are stale.
void Interpreter::setLoader(std::unique_ptr<ModuleLoader> l)
{
    loader_ = std::move(l);
    newBindingGeneration();
}

// Built-ins come before modules.  Only a name that resolved is marked as
// such: one that did not is looked up again next time, since a module file
// may have appeared on the path meanwhile.
void Interpreter::resolveCallee(const std::string &name, CalleeCache &callee)
{
    callee.generation = 0;
    callee.builtin = findBuiltin(name);
    callee.module = !callee.builtin && loader_ ? loader_->find(name) : nullptr;
    if (callee.builtin || callee.module)
        callee.generation = bindingGeneration();  // read after find: a load takes a new one
}

void Interpreter::callNamed(const std::string &name, std::vector<Value> &args, int nargout, std::vector<Value> &out)
{
    CalleeCache callee;
    resolveCallee(name, callee);
    callResolved(name, callee, args, nargout, out);
}

const CalleeCache &Interpreter::cachedCallee(const Expr &ident)
{
    CalleeCache &callee = ident.callee;
    if (callee.generation != bindingGeneration())
        resolveCallee(ident.name, callee);
    return callee;
}

void Interpreter::callNamed(const Expr &ident, std::vector<Value> &args, int nargout, std::vector<Value> &out)
{
    callResolved(ident.name, cachedCallee(ident), args, nargout, out);
}

void Interpreter::callResolved(const std::string &name, const CalleeCache &callee, std::vector<Value> &args,
                               int nargout, std::vector<Value> &out)
{
    CallDepth depth(callDepth_);
    if (callee.builtin) {
        std::vector<Value> r = callee.builtin->fn(*this, args, nargout);
        for (Value &v : r) out.push_back(std::move(v));
        return;
    }
    if (callee.module) {
        std::vector<const Value *> pointers = std::move(spareModuleArgs_);
        pointers.clear();
        for (const Value &v : args) pointers.push_back(&v);
        loader_->call(*this, *callee.module, pointers, nargout, out);
        pointers.clear();
        spareModuleArgs_ = std::move(pointers);
        return;
    }
    std::string script = findScript(name);
    if (!script.empty()) {
        if (!args.empty()) raise("'" + name + "' is a script and takes no arguments.");
        runScript(name, script);
        return;
    }
    raise("Undefined function or variable '" + name + "'.");
}

LoadedModule *Interpreter::calledModule(const Expr &paren)
{
    const Expr &base = *paren.kids[0];
    if (base.kind != ExprKind::Ident || variable(base)) return nullptr;
    return cachedCallee(base).module;
}

// `name = module(args)` where every argument is a variable or a literal:
// variables go to the module as they stand, with no copy, and the result
// straight into the target.  Other arguments could run code that changes
// the workspace while the list is built, so they take the general path.
__attribute__((always_inline)) inline bool Interpreter::assignModuleCall(int slot, const Expr &paren)
{
    ModuleCallBuffers &b = moduleCall_;
    size_t n = paren.kids.size() - 1;
    if (n > ModuleCallBuffers::kArgs || b.inUse) return false;
    LoadedModule *module = calledModule(paren);
    if (!module) return false;
    for (size_t k = 0; k < n; ++k) {
        const Expr &arg = *paren.kids[k + 1];
        b.args[k] = arg.kind == ExprKind::Ident ? variable(arg) : literalArgument(arg, k);
        if (!b.args[k]) return false;
    }
    double scalar;
    bool isScalar;
    {
        struct Lend {
            bool &inUse;
            explicit Lend(bool &flag) : inUse(flag) { inUse = true; }
            ~Lend() { inUse = false; }
        } lend(b.inUse);
        CallDepth depth(callDepth_);
        isScalar = loader_->callForOne(*this, *module, std::span<const Value *const>(b.args, n), scalar, b.result);
    }
    // The workspace may have grown during the call (tekPutVariable), so
    // the target is found only now.
    if (isScalar) {
        setScalar(slot, scalar);
    } else {
        slots_[slot] = std::exchange(b.result, Value());
        defined_[slot] = 1;
    }
    return true;
}

// A literal argument of the direct module call, kept in the call's
// buffers; null for any other expression.
__attribute__((noinline)) const Value *Interpreter::literalArgument(const Expr &arg, size_t k)
{
    if (arg.kind != ExprKind::Number && arg.kind != ExprKind::String) return nullptr;
    moduleCall_.literals[k] = eval(arg);
    return &moduleCall_.literals[k];
}

// ---- assignment ----

std::string Interpreter::rootName(const Expr &target) const
{
    const Expr *e = &target;
    while (e->kind != ExprKind::Ident) e = e->kids[0].get();
    return e->name;
}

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

void Interpreter::assignTo(const Expr &target, Value rhs, bool deleting)
{
    std::vector<const Expr *> exprs;
    collectAccessors(target, exprs);
    std::string name = rootName(target);
    const Value *current = findVariable(name);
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
        } else {
            evalArgs(*e, &cursor, a.args);
        }
        // The part reached so far, for an 'end' further down.
        if (cursorKnown) {
            try {
                if (a.kind == ExprKind::Field) {
                    int f = cursor.isStruct() && cursor.numel() == 1 ? cursor.fieldIndex(a.name) : -1;
                    cursorKnown = f >= 0;
                    if (cursorKnown) cursor = Value(cursor.field(0, f));
                } else {
                    Value part = indexGet(cursor, a.args);
                    if (a.kind == ExprKind::Brace) {
                        cursorKnown = part.isCell() && part.numel() == 1;
                        if (cursorKnown) cursor = Value(part.item(0));
                    } else {
                        cursor = std::move(part);
                    }
                }
            } catch (const Error &) {
                cursorKnown = false;
            }
        }
        if (!cursorKnown) cursor = Value();
        chain.push_back(std::move(a));
    }
    cursor = Value();  // so that the variable's payload is not shared while it is written
    int slot = slotFor(name);
    Value work = defined_[slot] ? std::move(slots_[slot]) : Value();
    try {
        assignChain(work, chain, 0, rhs, deleting);
    } catch (...) {
        if (defined_[slot]) slots_[slot] = std::move(work);
        throw;
    }
    slots_[slot] = std::move(work);
    defined_[slot] = 1;
}

void Interpreter::assignChain(Value &target, std::vector<Accessor> &chain, size_t at, Value &rhs, bool deleting)
{
    if (at == chain.size()) {
        target = std::move(rhs);
        return;
    }
    Accessor &a = chain[at];
    bool last = at + 1 == chain.size();
    if (a.kind == ExprKind::Paren) {
        if (last) {
            if (deleting) indexDelete(target, a.args);
            else indexSet(target, a.args, rhs);
            return;
        }
        if (chain[at + 1].kind != ExprKind::Field)
            raise("Only a field may follow ()-indexing on the left side of '='.");
        if (target.isEmpty() && !target.isStruct()) target = Value::structArray(Dims(0, 0), {});
        if (!target.isStruct()) raise(std::string("Field assignment to a ") + target.className() + " value.");
        Dims grown;
        std::vector<uint64_t> pos = linearPositions(target, a.args, true, grown);
        if (pos.size() != 1) raise("Field assignment needs exactly one struct record on the left side.");
        growTo(target, grown);
        target.makeUnique();
        int f = target.addField(chain[at + 1].name);
        Value &slot = target.field(pos[0], f);
        Value inner = std::move(slot);
        assignChain(inner, chain, at + 2, rhs, deleting);
        target.field(pos[0], f) = std::move(inner);
        return;
    }
    if (a.kind == ExprKind::Brace) {
        if (target.isEmpty() && !target.isCell()) target = Value::cell(Dims(0, 0));
        if (!target.isCell())
            raise(std::string("Brace indexing is not supported for ") + target.className() + " values.");
        Dims grown;
        std::vector<uint64_t> pos = linearPositions(target, a.args, true, grown);
        if (pos.size() != 1) raise("Brace assignment needs exactly one cell on the left side.");
        growTo(target, grown);
        target.makeUnique();
        Value inner = std::move(target.item(pos[0]));
        if (last && deleting) inner = Value();
        else assignChain(inner, chain, at + 1, rhs, deleting);
        target.item(pos[0]) = std::move(inner);
        return;
    }
    // Field
    if (target.isEmpty() && !target.isStruct()) target = Value::structArray(Dims(1, 1), {});
    if (!target.isStruct())
        raise(std::string("Field assignment is not supported for ") + target.className() + " values.");
    if (target.numel() != 1)
        raise("Field assignment to a " + target.dims().text() + " struct array needs an index, as in s(2)." + a.name +
              ".");
    target.makeUnique();
    int f = target.addField(a.name);
    Value inner = std::move(target.field(0, f));
    if (last && deleting) inner = Value();
    else assignChain(inner, chain, at + 1, rhs, deleting);
    target.field(0, f) = std::move(inner);
}

}  // namespace lang
