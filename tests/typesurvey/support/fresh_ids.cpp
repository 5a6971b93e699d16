/*
 * Both helpers draw on the registration code's GUID text routines; the prefix keeps only the first
 * eight unbraced characters.
 */
#include "support/fresh_ids.h"

#include <gtest/gtest.h>

#include "registration.h"

std::string freshId()
{
    char text[GUID_TEXT_SIZE];
    int32_t length = sizeof text;
    EXPECT_EQ(newGuidText(text, &length), 0);
    return text;
}

std::string uniquePrefix(const char *tag)
{
    char bare[GUID_TEXT_SIZE];
    newGuidTextBare(bare, sizeof bare);
    bare[8] = '\0';
    return std::string(tag) + bare;
}
