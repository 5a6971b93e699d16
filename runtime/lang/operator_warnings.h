// Operators are plain functions of their operands with no session at hand;
// the few warnings they give ("Matrix is singular to working precision.")
// go to the session evaluating on this thread, through its Context so that
// warnings switched off stay off.
#ifndef TARVEK_LANG_OPERATOR_WARNINGS_H
#define TARVEK_LANG_OPERATOR_WARNINGS_H

#include <string_view>

#include "context.h"

namespace lang {

// While one lives, operator warnings on this thread go to its context.
class OperatorWarningScope {
public:
    explicit OperatorWarningScope(Context &ctx);
    ~OperatorWarningScope();
    OperatorWarningScope(const OperatorWarningScope &) = delete;
    OperatorWarningScope &operator=(const OperatorWarningScope &) = delete;

private:
    Context *previous_;
};

// Dropped when no scope is open (an operator used outside a session).
void warnFromOperator(std::string_view message);

}  // namespace lang

#endif
