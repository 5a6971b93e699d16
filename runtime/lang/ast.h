// The tree that the parser builds and the evaluator walks.
#ifndef TARVEK_LANG_AST_H
#define TARVEK_LANG_AST_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "module_id.h"

namespace lang {

struct BuiltinEntry;
struct FunctionDef;
struct CodeFile;
struct AnonymousFunction;

// The names of a workspace and their places in it.
using SlotMap = std::unordered_map<std::string, int>;

// What a name called as a function resolved to, and the binding
// generation it was resolved under: while no built-in was registered and
// no module loaded or unloaded since, the name needs no new lookup.
struct CalleeCache {
    uint64_t generation = 0;
    const BuiltinEntry *builtin = nullptr;
    ModuleId module = ModuleId::None;
    // A user function and the file it was found in, kept by the
    // interpreter's file cache for as long as the generation lasts.
    const FunctionDef *function = nullptr;
    const CodeFile *file = nullptr;
};

enum class Op : uint8_t {
    Add, Sub, Mul, Div, LeftDiv, Pow,
    ElMul, ElDiv, ElLeftDiv, ElPow,
    Eq, Ne, Lt, Le, Gt, Ge,
    And, Or, AndAnd, OrOr,
    Neg, Plus, Not,
    CTranspose, Transpose
};

// The order above is relied on: the arithmetic operators come first, the
// comparisons form one run, and opSymbol (ops.cpp) lists the symbols in
// this order.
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
    FuncHandle, // name: @name
    AnonFunc,   // anon: @(params) body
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
    std::shared_ptr<const AnonymousFunction> anon;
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

// A user function: the main function of a file or a local one after it.
struct FunctionDef {
    std::string name;
    std::vector<std::string> params;   // "varargin" last when it takes a list; "~" ignores one
    std::vector<std::string> outputs;  // "varargout" last when it gives a list
    bool takesList = false;
    bool givesList = false;
    Block body;
    int line = 0;
    // Every name of the body has its slot before the first call, so that a
    // call's workspace is one vector sized once; names made at run time
    // (eval, assignin) are added after them.
    mutable SlotMap slots;
    std::vector<int> paramSlots;
    std::vector<int> outputSlots;
    int narginSlot = -1;  // when the body uses nargin
    int nargoutSlot = -1;
};

// The tree of an anonymous function, shared by every handle made from it.
struct AnonymousFunction {
    std::vector<std::string> params;
    ExprPtr body;
    std::string text;  // "@(x) x + a", as written
    mutable SlotMap slots;
    std::vector<int> paramSlots;
    // The other names of the body: those that are variables when the
    // handle is made are captured with their values then.
    std::vector<std::string> freeNames;
    std::vector<int> freeSlots;
};

// A parsed text: the code it runs (none in a function file) and the
// functions after that code.
struct Program {
    Block code;
    std::vector<std::unique_ptr<FunctionDef>> functions;
    bool isFunctionFile = false;  // its first statement is `function`
};

}  // namespace lang

#endif
