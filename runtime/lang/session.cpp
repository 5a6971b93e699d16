/*
 * Forwards each call of a session to the Interpreter it owns, which holds all the state; the one
 * thing kept here is the unique_ptr to it. Text and script files run inside an
 * OperatorWarningScope that lasts until the call returns.
 */
#include "session.h"

#include "builtin_families.h"
#include "interpreter.h"
#include "operator_warnings.h"

namespace lang {

Session::Session() : impl_(std::make_unique<Interpreter>()) { registerCoreBuiltins(); }

// Defined here, where Interpreter is a complete type: the unique_ptr cannot delete it in a file
// that sees just the forward declaration.
Session::~Session() = default;

void Session::setOutput(OutputSink sink) { impl_->setOutput(std::move(sink)); }
void Session::setErrorOutput(OutputSink sink) { impl_->setErrorOutput(std::move(sink)); }

bool Session::eval(std::string_view text)
{
    OperatorWarningScope warnings(*impl_);
    return impl_->evalText(text);
}

bool Session::runFile(const std::string &path)
{
    OperatorWarningScope warnings(*impl_);
    return impl_->runScriptFile(path);
}
const std::string &Session::lastError() const { return impl_->lastError(); }

std::optional<Value> Session::getVariable(std::string_view name) const
{
    const Value *v = impl_->findVariable(name);
    // Returns a Value copied from the workspace and leaves the variable in place, unlike
    // takeVariable.
    if (!v) return std::nullopt;
    return *v;
}

void Session::putVariable(std::string_view name, Value value) { impl_->setVariable(name, std::move(value)); }
std::optional<Value> Session::takeVariable(std::string_view name) { return impl_->takeVariable(name); }
void Session::setSearchPath(std::vector<std::string> folders) { impl_->searchPath() = std::move(folders); }
const std::vector<std::string> &Session::searchPath() const { return impl_->searchPath(); }
void Session::setModuleLoader(std::unique_ptr<ModuleLoader> loader) { impl_->setLoader(std::move(loader)); }
void Session::interrupt() { impl_->interrupt(); }
bool Session::quitRequested() const { return impl_->quitRequested(); }
int Session::exitCode() const { return impl_->exitCode(); }
Context &Session::context() { return *impl_; }

}  // namespace lang
