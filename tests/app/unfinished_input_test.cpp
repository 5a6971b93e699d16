// When the prompt asks for another line: the text typed so far is a whole
// command, or it leaves a block, a bracket or a "..." open.
#include <gtest/gtest.h>

#include "runtime/app/unfinished_input.h"

namespace {

struct Case {
    const char *text;
    bool unfinished;
};

TEST(UnfinishedInput, OpenBlocksBracketsAndContinuationsAskForMore)
{
    const Case cases[] = {
        {"x = 1\n", false},
        {"y = [1 2\n", true},
        {"y = [1 2\n3 4]\n", false},
        {"f(1,\n", true},
        {"c = {1, 'a'\n", true},
        {"for k = 1:3\n", true},
        {"for k = 1:3\ndisp(k)\nend\n", false},
        {"if a, b, end\n", false},
        {"while true\nif x\n", true},
        {"while true\nif x\nend\n", true},
        {"switch s\ncase 1\nend\n", false},
        {"try\nerror('x')\ncatch\n", true},
        {"function y = f(x)\ny = x;\n", true},
        {"function y = f(x)\ny = x;\nend\n", false},
        {"s = 'abc' ...\n", true},
        {"s = 'abc' ... a comment\n", true},
        {"s = 'abc' ...\n;\n", false},
        // Words and brackets that open nothing.
        {"disp('for if [')\n", false},
        {"disp(\"while (\")\n", false},
        {"x = a'; y = [1 2]'\n", false},
        {"v(end)\n", false},
        {"v(end) = []; % for [ if\n", false},
        {"s.end = 1; s.for = 2\n", false},
        {"disp('it''s for')\n", false},
        {"%{\nfor k\n", true},
        {"%{\nfor k\n%}\n", false},
        {"x = ...\n", true},
        {"end\n", false},  // a stray end too
        {"x = [1 2)\n", false},  // the parser reports the wrong closer
    };
    for (const Case &c : cases) EXPECT_EQ(needsMoreInput(c.text), c.unfinished) << c.text;
}

}  // namespace
