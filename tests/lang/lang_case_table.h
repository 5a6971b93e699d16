// Command lines and exactly what the session prints for them.  The same
// table runs in the Windows builds under Wine and in the native sanitizer
// build.
#ifndef TARVEK_TESTS_LANG_CASE_TABLE_H
#define TARVEK_TESTS_LANG_CASE_TABLE_H

#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/session.h"

struct LangCase {
    const char *commands;
    const char *printed;
};

const std::vector<LangCase> &languageCases();
// Families of inputs that once ended the session or named the wrong thing.
const std::vector<LangCase> &emptyOperandCases();
const std::vector<LangCase> &nameRuleCases();
const std::vector<LangCase> &smallerFaultCases();
const std::vector<LangCase> &growthCases();
// The same for the built-in functions, family by family.
const std::vector<LangCase> &builtinCases();
const std::vector<LangCase> &numericCases();
const std::vector<LangCase> &cellTextAndDateCases();
// Runs the commands in a fresh session and returns what it printed.
std::string runInFreshSession(const std::string &commands);

// A session kept across command lines; run() gives what one line printed.
struct CapturedSession {
    lang::Session session;
    std::string printed;
    CapturedSession()
    {
        session.setOutput([this](std::string_view t) { printed += t; });
    }
    std::string run(const std::string &commands)
    {
        printed.clear();
        session.eval(commands);
        return printed;
    }
};

#endif
