/*
 * Turns source text into a Program by recursive descent over a list of tokens. Statements go
 * through block and statement, expressions through a chain of methods from orOr, the loosest
 * operator, down to primary, and each method leaves the current token just past what it consumed.
 * They share the position and counters of open indexes and brackets, which change what ':', 'end'
 * and a space before a bracket mean and are put back after nested constructs. Syntax errors raise
 * through fail, so no partial tree comes back. Finished functions, named or anonymous, are handed
 * to bindSlots.
 */
#include "parser.h"

#include "error.h"
#include "slot_binding.h"

namespace lang {

namespace {

// Nesting of blocks and expressions is bounded so that no input can
// exhaust the stack.
constexpr int kMaxDepth = 200;
// Bounds the tree rather than the recursion: a long 1+1+1+... is built by a loop, so depth_ stays
// small while each operator makes the tree one level taller, and code that walks or frees the tree
// recursively could run out of stack.
constexpr int kMaxHeight = 2000;

// Used once per text. The views must outlive the parser, and the text must be the very string the
// tokens were made from, because their offsets cut the source of anonymous functions out of it.
class Parser {
public:
    Parser(std::vector<Token> tokens, std::string_view text, std::string_view origin)
        : t_(std::move(tokens)), text_(text), origin_(origin)
    {
    }

    // Code first, then the functions; a text whose first statement is
    // `function` is a function file and has no code of its own.
    Program program()
    {
        Program prog;
        skipSeparators();
        // Tested after the separators are skipped, so blank lines ahead of the first 'function' do
        // not turn a function file into code.
        prog.isFunctionFile = isKw("function");
        prog.code = block({"function"});
        while (isKw("function")) {
            prog.functions.push_back(functionDefinition());
            skipSeparators();
        }
        if (cur().kind != Tok::End) fail("unexpected '" + describe(cur()) + "'.");
        return prog;
    }

private:
    std::vector<Token> t_;
    std::string_view text_;
    std::string_view origin_;
    size_t p_ = 0;
    // Open argument lists at this level. Parentheses, brackets and anonymous functions reset it to
    // 0 for their contents, unlike endDepth_, which only anonymous functions reset.
    int indexDepth_ = 0;
    // Inside any index, however deep in brackets: where 'end' is a value.
    int endDepth_ = 0;
    int depth_ = 0;

    // Held by block, expression, unary, powerOperand and primary, at least one of which lies on
    // each recursive path. One pair of parentheses costs three levels (expression, unary,
    // primary), so about 65 pairs fit in kMaxDepth.
    struct DepthGuard {
        Parser &p;
        explicit DepthGuard(Parser &parser) : p(parser)
        {
            if (++p.depth_ > kMaxDepth) p.fail("the text is nested too deeply.");
        }
        ~DepthGuard() { --p.depth_; }
    };

    // Attaches a child, keeping the subtree's height bounded.
    void adopt(Expr &parent, ExprPtr child)
    {
        if (child->height + 1 > parent.height) parent.height = child->height + 1;
        if (parent.height > kMaxHeight) fail("the expression is too long or nested too deeply.");
        parent.kids.push_back(std::move(child));
    }

    // Needs a token list that ends in End: next() stays on the last token and ahead() answers with
    // it past the end, so callers look ahead without bounds tests.
    const Token &cur() const { return t_[p_]; }
    const Token &ahead(size_t k) const { return t_[p_ + k < t_.size() ? p_ + k : t_.size() - 1]; }
    void next()
    {
        if (p_ + 1 < t_.size()) ++p_;
    }
    bool isOp(const char *op) const { return cur().kind == Tok::Op && cur().text == op; }
    bool isKw(const char *kw) const { return cur().kind == Tok::Keyword && cur().text == kw; }

    static std::string describe(const Token &t)
    {
        switch (t.kind) {
        case Tok::End: return "end of input";
        case Tok::Newline: return "end of line";
        case Tok::String: return "'" + t.text + "'";
        default: return t.text;
        }
    }

    [[noreturn]] void fail(const std::string &what) const
    {
        raise(parseErrorPrefix(origin_, cur().line) + what);
    }

    void expectOp(const char *op)
    {
        if (!isOp(op)) fail(std::string("expected '") + op + "' but found '" + describe(cur()) + "'.");
        next();
    }

    void expectKw(const char *kw)
    {
        if (!isKw(kw)) fail(std::string("expected '") + kw + "' but found '" + describe(cur()) + "'.");
        next();
    }

    // End of input stops a block whatever its enders are, so the caller checks for its own closing
    // word: an 'if' without 'end' is reported by expectKw, not here.
    bool atBlockEnd(std::initializer_list<const char *> enders) const
    {
        if (cur().kind == Tok::End) return true;
        if (cur().kind != Tok::Keyword) return false;
        for (const char *e : enders)
            if (cur().text == e) return true;
        return false;
    }

    void skipSeparators()
    {
        while (cur().kind == Tok::Newline || cur().kind == Tok::Comma || cur().kind == Tok::Semicolon) next();
    }

    // Leaves the ending keyword unconsumed, because the caller decides what it means, as
    // ifStatement does with 'elseif', 'else' and 'end'. The loop finishes because a statement
    // consumes at least one token or raises.
    Block block(std::initializer_list<const char *> enders)
    {
        DepthGuard guard(*this);
        Block b;
        for (;;) {
            skipSeparators();
            if (atBlockEnd(enders)) return b;
            b.push_back(statement());
        }
    }

    // Ends a simple statement; ';' hides its result.
    void terminate(Stmt &s)
    {
        if (cur().kind == Tok::Semicolon) {
            s.display = false;
            next();
        } else if (cur().kind == Tok::Comma || cur().kind == Tok::Newline) {
            next();
        } else if (cur().kind != Tok::End && cur().kind != Tok::Keyword) {
            // A keyword or the end of input may follow directly and is left for the caller, which
            // lets 'if a, b = 1 end' close its block.
            fail("unexpected '" + describe(cur()) + "' after the statement.");
        }
    }

    // Assignments and expressions can begin with the same tokens, x(2) = 1 and x(2) alike, so a
    // scan for '=' decides before anything is consumed; the parser never backs up. The line is
    // noted first because parsing moves on from it.
    StmtPtr statement()
    {
        int line = cur().line;
        StmtPtr s;
        if (cur().kind == Tok::Keyword) s = keywordStatement();
        else if (cur().kind == Tok::Command) s = command();
        else if (isOp("[") && multiAssignAhead()) s = multiAssign();
        else if (cur().kind == Tok::Ident && assignAhead()) s = assign();
        else {
            s = std::make_unique<Stmt>(StmtKind::Expression);
            s->expr = expression();
            terminate(*s);
        }
        s->line = line;
        return s;
    }

    // An '=' at bracket depth 0 before the statement ends.
    bool assignAhead() const
    {
        int depth = 0;
        for (size_t k = p_; k < t_.size(); ++k) {
            const Token &t = t_[k];
            if (t.kind == Tok::End || t.kind == Tok::Newline) return false;
            // Commas inside brackets are passed over, so x(1, 2) = 5 is found, while in 'a == b, c
            // = 1' the scan stops at the comma and the first statement stays an expression.
            if ((t.kind == Tok::Comma || t.kind == Tok::Semicolon) && depth == 0) return false;
            if (t.kind != Tok::Op) continue;
            if (t.text == "(" || t.text == "[" || t.text == "{") ++depth;
            else if (t.text == ")" || t.text == "]" || t.text == "}") --depth;
            else if (t.text == "=" && depth == 0) return true;
        }
        return false;
    }

    // Starts on '[' and looks at the token after its matching bracket: [a, b(2)] = f is a list of
    // results, [a, b] == c is not. Line ends do not stop the scan, since brackets may span lines.
    bool multiAssignAhead() const
    {
        int depth = 0;
        for (size_t k = p_; k < t_.size(); ++k) {
            const Token &t = t_[k];
            if (t.kind == Tok::End) return false;
            if (t.kind != Tok::Op) continue;
            if (t.text == "[" || t.text == "(" || t.text == "{") ++depth;
            else if (t.text == "]" || t.text == ")" || t.text == "}") {
                if (--depth == 0) {
                    const Token &n = t_[k + 1 < t_.size() ? k + 1 : k];
                    return n.kind == Tok::Op && n.text == "=";
                }
            }
        }
        return false;
    }

    StmtPtr command()
    {
        auto s = std::make_unique<Stmt>(StmtKind::Command);
        s->name = cur().text;
        s->words = cur().words;
        next();
        terminate(*s);
        return s;
    }

    ExprPtr target()
    {
        if (cur().kind != Tok::Ident) fail("expected a variable name but found '" + describe(cur()) + "'.");
        ExprPtr e = postfix(true);
        return e;
    }

    StmtPtr assign()
    {
        auto s = std::make_unique<Stmt>(StmtKind::Assign);
        s->targets.push_back(target());
        expectOp("=");
        s->expr = expression();
        terminate(*s);
        return s;
    }

    StmtPtr multiAssign()
    {
        auto s = std::make_unique<Stmt>(StmtKind::MultiAssign);
        expectOp("[");
        while (!isOp("]")) {
            if (isOp("~")) {
                next();
                // A null target holds the place of a result to be ignored, so [~, k] = f gives two
                // targets; users of targets must test for null.
                s->targets.push_back(nullptr);
            } else {
                s->targets.push_back(target());
            }
            if (cur().kind == Tok::Comma) next();
            else if (!isOp("]")) fail("expected ',' or ']' in the list of results.");
        }
        next();
        if (s->targets.empty()) fail("the list of results is empty.");
        expectOp("=");
        s->expr = expression();
        terminate(*s);
        return s;
    }

    StmtPtr keywordStatement()
    {
        const std::string kw = cur().text;
        if (kw == "if") return ifStatement();
        if (kw == "for") return forStatement();
        if (kw == "while") return whileStatement();
        if (kw == "switch") return switchStatement();
        if (kw == "try") return tryStatement();
        StmtKind k;
        if (kw == "break") k = StmtKind::Break;
        else if (kw == "continue") k = StmtKind::Continue;
        else if (kw == "return") k = StmtKind::Return;
        else if (kw == "function") fail("a function cannot be defined inside a statement.");
        else fail("'" + kw + "' is not expected here.");
        next();
        auto s = std::make_unique<Stmt>(k);
        terminate(*s);
        return s;
    }

    StmtPtr ifStatement()
    {
        auto s = std::make_unique<Stmt>(StmtKind::If);
        next();
        for (;;) {
            // Each condition with its body is one clause, in source order; if a, elseif b, else
            // gives two clauses and an elseBody. After 'else' only 'end' closes the block, so a
            // later 'elseif' raises in keywordStatement.
            Clause c;
            c.condition = expression();
            c.body = block({"elseif", "else", "end"});
            s->clauses.push_back(std::move(c));
            if (isKw("elseif")) {
                next();
                continue;
            }
            break;
        }
        if (isKw("else")) {
            next();
            s->elseBody = block({"end"});
        }
        expectKw("end");
        terminate(*s);
        return s;
    }

    StmtPtr forStatement()
    {
        auto s = std::make_unique<Stmt>(StmtKind::For);
        next();
        // Three tokens are needed to tell for (k = 1:3) from other uses of '('; the closing one is
        // demanded only if this one was taken.
        bool paren = isOp("(") && ahead(1).kind == Tok::Ident && ahead(2).text == "=";
        if (paren) next();
        if (cur().kind != Tok::Ident) fail("expected the loop variable after 'for'.");
        auto v = std::make_unique<Expr>(ExprKind::Ident);
        v->name = cur().text;
        next();
        s->targets.push_back(std::move(v));
        expectOp("=");
        s->expr = expression();
        if (paren) expectOp(")");
        s->body = block({"end"});
        expectKw("end");
        terminate(*s);
        return s;
    }

    StmtPtr whileStatement()
    {
        auto s = std::make_unique<Stmt>(StmtKind::While);
        next();
        s->expr = expression();
        s->body = block({"end"});
        expectKw("end");
        terminate(*s);
        return s;
    }

    StmtPtr switchStatement()
    {
        auto s = std::make_unique<Stmt>(StmtKind::Switch);
        next();
        s->expr = expression();
        while (cur().kind == Tok::Newline || cur().kind == Tok::Comma || cur().kind == Tok::Semicolon)
            next();
        while (isKw("case")) {
            next();
            Clause c;
            c.condition = expression();
            c.body = block({"case", "otherwise", "end"});
            s->clauses.push_back(std::move(c));
        }
        if (isKw("otherwise")) {
            next();
            s->elseBody = block({"end"});
        }
        expectKw("end");
        terminate(*s);
        return s;
    }

    StmtPtr tryStatement()
    {
        auto s = std::make_unique<Stmt>(StmtKind::TryCatch);
        next();
        s->body = block({"catch", "end"});
        if (isKw("catch")) {
            next();
            // A name followed by an operator begins the handler's first statement, as in 'catch
            // disp(1)' or 'catch x = 2'; otherwise it is the variable for the caught error, as in
            // 'catch e' before a line end.
            if (cur().kind == Tok::Ident && ahead(1).kind != Tok::Op) {
                s->name = cur().text;
                next();
            }
            s->elseBody = block({"end"});
        }
        expectKw("end");
        terminate(*s);
        return s;
    }

    std::string nameAt(const char *what)
    {
        if (cur().kind != Tok::Ident) fail(std::string("expected ") + what + " but found '" + describe(cur()) + "'.");
        std::string n = cur().text;
        next();
        return n;
    }

    // (a, ~, varargin) after a function's name or an '@'.
    std::vector<std::string> parameterList()
    {
        std::vector<std::string> names;
        expectOp("(");
        while (!isOp(")")) {
            if (isOp("~")) {
                // Kept as an entry so that later parameters keep their positions: (~, b) gives two
                // names.
                names.push_back("~");
                next();
            } else {
                names.push_back(nameAt("a parameter name"));
            }
            if (cur().kind == Tok::Comma) next();
            else if (!isOp(")")) fail("expected ',' or ')' in the list of parameters.");
        }
        next();
        return names;
    }

    // function NAME, function NAME(ARGS), function R = NAME(ARGS),
    // function [R1, R2] = NAME(ARGS); the body ends at its own 'end', at
    // the next 'function' or at the end of the text.
    std::unique_ptr<FunctionDef> functionDefinition()
    {
        auto f = std::make_unique<FunctionDef>();
        f->line = cur().line;
        next();
        if (isOp("[")) {
            next();
            while (!isOp("]")) {
                f->outputs.push_back(nameAt("a result name"));
                if (cur().kind == Tok::Comma) next();
                else if (!isOp("]")) fail("expected ',' or ']' in the list of results.");
            }
            next();
            expectOp("=");
            f->name = nameAt("the function's name");
        } else {
            // Whether this name is a result or the function itself is known only at the next
            // token: in 'r = f(x)' it is r, in 'f(x)' it is f.
            std::string first = nameAt("the function's name");
            if (isOp("=")) {
                next();
                f->outputs.push_back(first);
                f->name = nameAt("the function's name");
            } else {
                f->name = first;
            }
        }
        if (isOp("(")) f->params = parameterList();
        f->takesList = !f->params.empty() && f->params.back() == "varargin";
        f->givesList = !f->outputs.empty() && f->outputs.back() == "varargout";
        if (cur().kind != Tok::Newline && cur().kind != Tok::Comma && cur().kind != Tok::Semicolon &&
            cur().kind != Tok::End)
            fail("unexpected '" + describe(cur()) + "' after the function's header.");
        // Another 'function' ends the body as well, so functions written without 'end' follow one
        // another and none nests. The 'end' of an inner if or loop is consumed by that statement
        // and cannot close the function early.
        f->body = block({"end", "function"});
        if (isKw("end")) {
            next();
            terminateDefinition();
        }
        bindSlots(*f);
        return f;
    }

    void terminateDefinition()
    {
        if (cur().kind == Tok::Newline || cur().kind == Tok::Comma || cur().kind == Tok::Semicolon) next();
        else if (cur().kind != Tok::End && !isKw("function"))
            fail("unexpected '" + describe(cur()) + "' after a function's 'end'.");
    }

    // @(x, y) body: its own names and its own 'end's.
    ExprPtr anonymousFunction(int line)
    {
        auto anon = std::make_shared<AnonymousFunction>();
        anon->params = parameterList();
        // The body is not part of the index around it: in x(@() end) the 'end' has no index of its
        // own inside the function, so it is refused. The outer counts come back after the body.
        int savedIndex = indexDepth_, savedEnd = endDepth_;
        indexDepth_ = 0;
        endDepth_ = 0;
        size_t from = cur().start;
        anon->body = expression();
        indexDepth_ = savedIndex;
        endDepth_ = savedEnd;
        // Stops at the last token consumed, so '@(x, y) x + y ;' is kept as '@(x,y) x + y': the
        // parameters are rejoined, the body is quoted as written without trailing blanks.
        size_t to = p_ > 0 ? t_[p_ - 1].stop : from;
        std::string params;
        for (const std::string &n : anon->params) params += (params.empty() ? "" : ",") + n;
        anon->text = "@(" + params + ") " + std::string(text_.substr(from, to > from ? to - from : 0));
        bindSlots(*anon);
        auto e = std::make_unique<Expr>(ExprKind::AnonFunc);
        e->line = line;
        // The body hangs outside kids, where adopt would have counted it, so its height is carried
        // over by hand.
        e->height = anon->body->height + 1;
        e->anon = std::move(anon);
        return e;
    }

    // ---- expressions, lowest precedence first ----

    ExprPtr expression()
    {
        DepthGuard guard(*this);
        return orOr();
    }

    ExprPtr binary(Op op, ExprPtr a, ExprPtr b)
    {
        auto e = std::make_unique<Expr>(ExprKind::Binary);
        e->op = op;
        e->line = cur().line;
        adopt(*e, std::move(a));
        adopt(*e, std::move(b));
        return e;
    }

    // Each binary level loops over its own operators and takes operands from the next tighter
    // level, which groups from the left: 8 - 3 - 2 is built as (8 - 3) - 2. Here a || b && c
    // becomes a || (b && c).
    ExprPtr orOr()
    {
        ExprPtr a = andAnd();
        while (isOp("||")) {
            next();
            a = binary(Op::OrOr, std::move(a), andAnd());
        }
        return a;
    }

    ExprPtr andAnd()
    {
        ExprPtr a = elementOr();
        while (isOp("&&")) {
            next();
            a = binary(Op::AndAnd, std::move(a), elementOr());
        }
        return a;
    }

    // Single | and & bind tighter than && and ||, but looser than comparisons: a | b && c is (a |
    // b) && c.
    ExprPtr elementOr()
    {
        ExprPtr a = elementAnd();
        while (isOp("|")) {
            next();
            a = binary(Op::Or, std::move(a), elementAnd());
        }
        return a;
    }

    ExprPtr elementAnd()
    {
        ExprPtr a = comparison();
        while (isOp("&")) {
            next();
            a = binary(Op::And, std::move(a), comparison());
        }
        return a;
    }

    // A chain compares the earlier answer: 3 > 2 > 1 is (3 > 2) > 1, that is 1 > 1, which is
    // false.
    ExprPtr comparison()
    {
        ExprPtr a = range();
        for (;;) {
            Op op;
            if (isOp("==")) op = Op::Eq;
            else if (isOp("~=")) op = Op::Ne;
            else if (isOp("<")) op = Op::Lt;
            else if (isOp("<=")) op = Op::Le;
            else if (isOp(">")) op = Op::Gt;
            else if (isOp(">=")) op = Op::Ge;
            else return a;
            next();
            a = binary(op, std::move(a), range());
        }
    }

    // Holds two or three kids in written order: 1:5 gives 1 and 5, 1:2:9 gives 1, 2 and 9, so with
    // three the middle one is the step. Bounds are additive expressions, so 1:n+1 runs to n+1.
    ExprPtr range()
    {
        ExprPtr a = additive();
        if (!isOp(":") || colonEndsArgument()) return a;
        auto e = std::make_unique<Expr>(ExprKind::Range);
        e->line = cur().line;
        adopt(*e, std::move(a));
        next();
        adopt(*e, additive());
        if (isOp(":") && !colonEndsArgument()) {
            next();
            adopt(*e, additive());
        }
        return e;
    }

    bool colonEndsArgument() const
    {
        const Token &n = ahead(1);
        return indexDepth_ > 0 && (n.kind == Tok::Comma || (n.kind == Tok::Op && (n.text == ")" || n.text == "}")));
    }

    ExprPtr additive()
    {
        ExprPtr a = multiplicative();
        for (;;) {
            Op op;
            if (isOp("+")) op = Op::Add;
            else if (isOp("-")) op = Op::Sub;
            else return a;
            next();
            a = binary(op, std::move(a), multiplicative());
        }
    }

    ExprPtr multiplicative()
    {
        ExprPtr a = unary();
        for (;;) {
            Op op;
            if (isOp("*")) op = Op::Mul;
            else if (isOp("/")) op = Op::Div;
            else if (isOp("\\")) op = Op::LeftDiv;
            else if (isOp(".*")) op = Op::ElMul;
            else if (isOp("./")) op = Op::ElDiv;
            else if (isOp(".\\")) op = Op::ElLeftDiv;
            else return a;
            next();
            a = binary(op, std::move(a), unary());
        }
    }

    ExprPtr unaryNode(Op op, ExprPtr operand)
    {
        auto e = std::make_unique<Expr>(ExprKind::Unary);
        e->op = op;
        e->line = cur().line;
        adopt(*e, std::move(operand));
        return e;
    }

    // Signs bind looser than powers, so -2^2 is -(2^2) = -4, but tighter than '*'.
    ExprPtr unary()
    {
        DepthGuard guard(*this);
        Op op;
        if (isOp("-")) op = Op::Neg;
        else if (isOp("+")) op = Op::Plus;
        else if (isOp("~")) op = Op::Not;
        else return power();
        next();
        return unaryNode(op, unary());
    }

    // The exponent of ^ may carry its own sign: 2^-1.
    ExprPtr powerOperand()
    {
        // Returns after one postfix operand and leaves any further ^ to the loop in power: 2^-1^2
        // is (2^-1)^2 = 0.25, and 2^3^2 is 64.
        DepthGuard guard(*this);
        if (isOp("-") || isOp("+") || isOp("~")) {
            Op op = isOp("-") ? Op::Neg : isOp("+") ? Op::Plus : Op::Not;
            next();
            return unaryNode(op, powerOperand());
        }
        return postfix(false);
    }

    ExprPtr power()
    {
        ExprPtr a = postfix(false);
        for (;;) {
            Op op;
            if (isOp("^")) op = Op::Pow;
            else if (isOp(".^")) op = Op::ElPow;
            else return a;
            next();
            a = binary(op, std::move(a), powerOperand());
        }
    }

    // Enters on the opening bracket and leaves just after the closing one. The kids are what is
    // indexed, then the arguments, so f() ends with one kid.
    void arguments(Expr &e, const char *close)
    {
        ++indexDepth_;
        ++endDepth_;
        next();
        while (!isOp(close)) {
            // A ':' standing alone selects everything and has to be caught before expression(),
            // which would find no operand there; 2:3 starts with a number and goes to range.
            if (isOp(":") && (ahead(1).kind == Tok::Comma || ahead(1).text == close)) {
                e.kids.push_back(std::make_unique<Expr>(ExprKind::Colon));
                next();
            } else {
                adopt(e, expression());
            }
            if (cur().kind == Tok::Comma) {
                next();
                if (isOp(close)) fail("expected an argument before '" + std::string(close) + "'.");
            } else if (!isOp(close)) {
                fail("expected ',' or '" + std::string(close) + "' but found '" + describe(cur()) + "'.");
            }
        }
        --indexDepth_;
        --endDepth_;
        next();
    }

    // Primary followed by indexing, fields and transposes.  A target of an
    // assignment takes no transpose.
    ExprPtr postfix(bool isTarget)
    {
        ExprPtr e = primary();
        for (;;) {
            bool adjacent = !cur().spaceBefore;
            // Inside brackets a space decides: [a (1)] does not index a, while [a(1)] does.
            // Outside them f (1) is still indexing.
            bool inMatrixSpace = !adjacent && matrixDepth_ > 0;
            if (isOp("(") && !inMatrixSpace) {
                auto n = std::make_unique<Expr>(ExprKind::Paren);
                n->line = cur().line;
                adopt(*n, std::move(e));
                // Within the argument list spaces are plain again, so [f(a (1))] indexes a; the
                // count returns for the rest of the matrix.
                int saved = matrixDepth_;
                matrixDepth_ = 0;
                arguments(*n, ")");
                matrixDepth_ = saved;
                e = std::move(n);
            } else if (isOp("{") && !inMatrixSpace) {
                auto n = std::make_unique<Expr>(ExprKind::Brace);
                n->line = cur().line;
                adopt(*n, std::move(e));
                int saved = matrixDepth_;
                matrixDepth_ = 0;
                arguments(*n, "}");
                matrixDepth_ = saved;
                e = std::move(n);
            } else if (isOp(".") ) {
                next();
                // Keywords are accepted after a dot, where they cannot begin a statement, so s.end
                // reads a field.
                if (cur().kind == Tok::Ident || cur().kind == Tok::Keyword) {
                    auto n = std::make_unique<Expr>(ExprKind::Field);
                    n->line = cur().line;
                    n->name = cur().text;
                    adopt(*n, std::move(e));
                    next();
                    e = std::move(n);
                } else if (isOp("(")) {
                    next();
                    auto n = std::make_unique<Expr>(ExprKind::DynField);
                    adopt(*n, std::move(e));
                    adopt(*n, expression());
                    expectOp(")");
                    e = std::move(n);
                } else {
                    fail("expected a field name after '.'.");
                }
            } else if (!isTarget && (isOp("'") || isOp(".'"))) {
                Op op = isOp("'") ? Op::CTranspose : Op::Transpose;
                next();
                e = unaryNode(op, std::move(e));
            } else {
                return e;
            }
        }
    }

    // Brackets open at this level, where a space before '(' or '{' stops postfix; index lists and
    // parentheses set it to 0.
    int matrixDepth_ = 0;

    ExprPtr matrix(ExprKind kind, const char *close)
    {
        auto e = std::make_unique<Expr>(kind);
        e->line = cur().line;
        next();
        // Only the colon rule is suspended here: endDepth_ is kept, so x([1 end]) still finds its
        // 'end'.
        int savedIndex = indexDepth_;
        indexDepth_ = 0;
        ++matrixDepth_;
        std::vector<ExprPtr> row;
        for (;;) {
            if (isOp(close)) {
                if (!row.empty()) e->rows.push_back(std::move(row));
                next();
                break;
            }
            if (cur().kind == Tok::Semicolon || cur().kind == Tok::Newline) {
                // Empty rows leave nothing behind: [1; ; 2] has two rows and [] has none. The
                // clear() matters because a moved-from vector has no guaranteed contents.
                if (!row.empty()) e->rows.push_back(std::move(row));
                row.clear();
                next();
                continue;
            }
            if (cur().kind == Tok::Comma) {
                next();
                continue;
            }
            if (cur().kind == Tok::End) fail(std::string("expected '") + close + "'.");
            row.push_back(expression());
            // Elements go into rows, not through adopt, so the height rule is repeated here.
            if (row.back()->height + 1 > e->height) e->height = row.back()->height + 1;
            if (e->height > kMaxHeight) fail("the expression is too long or nested too deeply.");
            if (!(cur().kind == Tok::Comma || cur().kind == Tok::Semicolon ||
                  cur().kind == Tok::Newline || isOp(close)))
                fail("unexpected '" + describe(cur()) + "' in a matrix.");
        }
        --matrixDepth_;
        indexDepth_ = savedIndex;
        return e;
    }

    ExprPtr primary()
    {
        DepthGuard guard(*this);
        const Token &t = cur();
        int line = t.line;
        if (t.kind == Tok::Number) {
            auto e = std::make_unique<Expr>(ExprKind::Number);
            e->number = t.number;
            e->imag = t.imag;
            next();
            return e;
        }
        if (t.kind == Tok::String) {
            auto e = std::make_unique<Expr>(ExprKind::String);
            e->name = t.text;
            next();
            return e;
        }
        if (t.kind == Tok::Ident) {
            auto e = std::make_unique<Expr>(ExprKind::Ident);
            e->name = t.text;
            e->line = line;
            next();
            return e;
        }
        // Outside an index 'end' closes a block, so it falls through to the error at the bottom
        // instead of becoming a value.
        if (t.kind == Tok::Keyword && t.text == "end" && endDepth_ > 0) {
            next();
            return std::make_unique<Expr>(ExprKind::End);
        }
        if (isOp("(")) {
            // Parentheses switch off both bracket spacing and the colon rule for their contents.
            // endDepth_ stays, so x((end)) works.
            int saved = matrixDepth_;
            matrixDepth_ = 0;
            int savedIndex = indexDepth_;
            indexDepth_ = 0;
            next();
            ExprPtr e = expression();
            expectOp(")");
            matrixDepth_ = saved;
            indexDepth_ = savedIndex;
            // Parentheses end a comma-separated list: (c{:}) is one value.
            auto wrap = std::make_unique<Expr>(ExprKind::Unary);
            wrap->op = Op::Plus;
            // Tells this node from a written plus sign, which unaryOp would apply by turning chars
            // and logicals into doubles.
            wrap->name = "()";
            adopt(*wrap, std::move(e));
            return wrap;
        }
        if (isOp("[")) return matrix(ExprKind::Matrix, "]");
        if (isOp("{")) return matrix(ExprKind::CellLit, "}");
        if (isOp("@")) {
            next();
            if (isOp("(")) return anonymousFunction(line);
            auto e = std::make_unique<Expr>(ExprKind::FuncHandle);
            e->line = line;
            e->name = nameAt("a function name after '@'");
            return e;
        }
        fail("unexpected '" + describe(t) + "'.");
    }
};

}  // namespace

Program parseProgram(std::string_view text, const CommandWordTest &isCommandWord, std::string_view origin)
{
    // The lexer skips a byte-order mark; the text the parser quotes from
    // (an anonymous function's) must start where the lexer's did.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The parser is a temporary and its views end with this statement; anonymous functions hold
    // their text as strings of their own.
    return Parser(tokenize(text, isCommandWord, origin), text, origin).program();
}

}  // namespace lang
