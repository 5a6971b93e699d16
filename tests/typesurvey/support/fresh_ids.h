// Identifiers that no other test, run or registration uses.
#ifndef TYPESURVEY_TEST_FRESH_IDS_H
#define TYPESURVEY_TEST_FRESH_IDS_H

#include <string>

// A new braced identifier text.
std::string freshId();
// A ProgID prefix of the tag and eight fresh hexadecimal digits, so that a
// name filter sees only what this test registered.
std::string uniquePrefix(const char *tag);

#endif
