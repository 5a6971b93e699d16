// The one error type of the interpreter: a message for the user.  Whatever
// throws it ends the current statement; the session and its variables go on.
#ifndef TARVEK_LANG_ERROR_H
#define TARVEK_LANG_ERROR_H

#include <stdexcept>
#include <string>

namespace lang {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string &message) : std::runtime_error(message) {}
};

[[noreturn]] inline void raise(const std::string &message) { throw Error(message); }

}  // namespace lang

#endif
