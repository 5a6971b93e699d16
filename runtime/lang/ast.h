// The tree that the parser builds and the evaluator walks.
#ifndef TARVEK_LANG_AST_H
#define TARVEK_LANG_AST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lang {

struct BuiltinEntry;
struct LoadedModule;

// What a name called as a function resolved to, and the binding
// generation it was resolved under: while no built-in was registered and
// no module loaded or unloaded since, the name needs no new lookup.
struct CalleeCache {
    uint64_t generation = 0;
    const BuiltinEntry *builtin = nullptr;
    LoadedModule *module = nullptr;
};

enum class Op : uint8_t {
    Add, Sub, Mul, Div, LeftDiv, Pow,
    ElMul, ElDiv, ElLeftDiv, ElPow,
    Eq, Ne, Lt, Le, Gt, Ge,
    And, Or, AndAnd, OrOr,
    Neg, Plus, Not,
    CTranspose, Transpose
};

// The order above is relied on: the arithmetic operators come first, and
// the comparisons form one run.
inline bool isArithmetic(Op op) { return op <= Op::ElPow; }
inline bool isComparison(Op op) { return op >= Op::Eq && op <= Op::Ge; }
inline bool isLogicalOp(Op op) { return op == Op::And || op == Op::Or; }

enum class ExprKind : uint8_t {
    Number,     // number, imag
    String,     // text
    Ident,      // name; slot caches the workspace slot
    Colon,      // a bare ':' as an index
    End,        // 'end' inside an index
    Binary,     // op, kids[0], kids[1]
    Unary,      // op, kids[0]
    Range,      // kids: start, [step,] stop (step present when 3 kids)
    Matrix,     // rows of elements
    CellLit,    // rows of elements
    Paren,      // kids[0] base, kids[1..] arguments
    Brace,      // kids[0] base, kids[1..] arguments
    Field,      // kids[0] base, name
    DynField,   // kids[0] base, kids[1] the name expression
    FuncHandle, // name
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    ExprKind kind;
    Op op = Op::Add;
    bool imag = false;
    double number = 0.0;
    std::string name;
    std::vector<ExprPtr> kids;
    std::vector<std::vector<ExprPtr>> rows;
    mutable int slot = -1;
    mutable CalleeCache callee;  // of an Ident that is called
    int line = 0;
    int height = 1;  // of the subtree: bounds the evaluator's recursion

    explicit Expr(ExprKind k) : kind(k) {}
};

enum class StmtKind : uint8_t {
    Expression,  // expr; display as ans (or as the variable when it is one)
    Assign,      // targets[0] = expr
    MultiAssign, // [targets...] = expr; a null target is '~'
    If,          // clauses, elseBody
    For,         // targets[0] = expr, body
    While,       // expr, body
    Switch,      // expr, clauses (conditions are case values), elseBody
    TryCatch,    // body, elseBody (catch), name (identifier or empty)
    Break,
    Continue,
    Return,
    Command,     // name, words
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Clause {
    ExprPtr condition;
    Block body;
};

struct Stmt {
    StmtKind kind;
    bool display = true;
    int line = 0;
    ExprPtr expr;
    std::vector<ExprPtr> targets;
    std::vector<Clause> clauses;
    Block body;
    Block elseBody;
    std::string name;
    std::vector<std::string> words;

    explicit Stmt(StmtKind k) : kind(k) {}
};

}  // namespace lang

#endif
