// Function files and scripts in a scratch folder (and its lib/ and
// lib/deep/ folders, for the search path), and command lines that call
// them with exactly what the session prints.  The same table runs in the
// Windows builds under Wine, and the native fuzz run mutates it.
#ifndef TARVEK_TESTS_LANG_FUNCTION_TABLE_H
#define TARVEK_TESTS_LANG_FUNCTION_TABLE_H

#include <vector>

#include "lang_case_table.h"

struct FunctionFixture {
    const char *name;  // relative to the scratch folder, without ".tks"
    const char *text;
};

const std::vector<FunctionFixture> &functionFixtures();
// Run from the scratch folder, each in a fresh session.
const std::vector<LangCase> &functionFileCases();

#endif
