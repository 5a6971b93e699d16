// The one error type of the interpreter: a message for the user.  Whatever
// throws it ends the current statement; the session and its variables go on.
//
// An error may carry an identifier ("tarvek:undefinedFunction", or one a
// program gave to error()) so that a catch can tell errors apart, and it
// collects where it happened as it leaves each function or script.
#ifndef TARVEK_LANG_ERROR_H
#define TARVEK_LANG_ERROR_H

#include <stdexcept>
#include <string>
#include <vector>

namespace lang {

// One place an error passed on its way out: innermost first.
struct ErrorPlace {
    std::string file;  // the file's path; empty for the command line
    std::string name;  // the function or script
    int line = 0;
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string &message) : std::runtime_error(message) {}
    Error(std::string identifier, const std::string &message)
        : std::runtime_error(message), identifier_(std::move(identifier))
    {
    }

    const std::string &identifier() const { return identifier_; }
    std::vector<ErrorPlace> stack;

private:
    std::string identifier_;
};

[[noreturn]] inline void raise(const std::string &message) { throw Error(message); }
[[noreturn]] inline void raise(std::string identifier, const std::string &message)
{
    throw Error(std::move(identifier), message);
}

// The identifiers of the interpreter's own errors.
namespace errid {
inline constexpr const char *kUndefined = "tarvek:undefinedFunction";
inline constexpr const char *kIndexOutOfBounds = "tarvek:indexOutOfBounds";
inline constexpr const char *kDimensionMismatch = "tarvek:dimensionMismatch";
inline constexpr const char *kNotEnoughInputs = "tarvek:notEnoughInputs";
inline constexpr const char *kTooManyInputs = "tarvek:tooManyInputs";
inline constexpr const char *kTooManyOutputs = "tarvek:tooManyOutputs";
inline constexpr const char *kRecursionLimit = "tarvek:recursionLimit";
inline constexpr const char *kParse = "tarvek:parseError";
}  // namespace errid

}  // namespace lang

#endif
