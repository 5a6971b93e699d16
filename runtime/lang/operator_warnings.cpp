/*
 * Keeps one context pointer per thread; scopes must close in reverse order, since each restores
 * what it replaced.
 */
#include "operator_warnings.h"

namespace lang {

namespace {

thread_local Context *current = nullptr;

}  // namespace

OperatorWarningScope::OperatorWarningScope(Context &ctx) : previous_(current) { current = &ctx; }

OperatorWarningScope::~OperatorWarningScope() { current = previous_; }

void warnFromOperator(std::string_view message)
{
    if (current) current->warn(message);
}

}  // namespace lang
