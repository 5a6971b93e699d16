// askrun through its standard input and output against the real engine:
// what it prints, what the engine received, and how it ends.
#include <gtest/gtest.h>

#include "recorded_run.h"
#include "transcript.h"

namespace {

using namespace clienttest;

const std::string kPartOne = "Hit return to continue\n\nDone for Part I.\n";
const std::string kQuestion =
    "Enter a TARVEK command to evaluate.  This command should\n"
    "create a variable X.  This program will then determine\n"
    "what kind of variable you created.\n"
    "For example: X = 1:5\n"
    ">> ";

// The requests askrun makes before its first question, in order. The vector is built at program
// start from a pointer defined in another source file; that is sound because the pointer is a
// compile-time constant, set before dynamic initialization runs.
const std::vector<std::string> kPlotRequests = {
    kTimeVectorEntry,
    "eval D = .5.*(-9.8).*T.^2;",
    "eval plot(T,D);",
    "eval title('Position vs. Time for a falling object');",
    "eval xlabel('Time (seconds)');",
    "eval ylabel('Position (meters)');",
    "eval close;",
};

// One pass of the question loop: the line the engine must receive and
// what the engine prints for it (null: some text, whatever it is).
struct Pass {
    // Includes the line end if the input had one; the engine must receive it unchanged.
    std::string line;
    const char *printed;
};

const char *const kSilent = "";
// Null asks only for some text that isn't empty, for output whose exact wording is not under test.
const char *const kSomeText = nullptr;

struct AskrunCase {
    const char *name;
    std::string input;
    std::vector<Pass> passes;
    std::string className;  // empty: input ends before X exists
};

// 6 + 244 + 5 = 255 characters, as much as askrun takes in one read. The number 3456 is split by
// that limit: the engine first sees Y=345, and the rest, "6; X = 1;", arrives as the next line.
const std::string kLongFirstPiece = "Y = 1;" + std::string(244, ' ') + "Y=345";

// The first character of each input answers the pause, which is why most inputs begin with a line
// end; in TextTypedAtPause the first X is used up there and "X = 2;" remains. An empty className
// goes with inputs that run out before X exists.
const AskrunCase kCases[] = {
    {"FirstPrompt", "\nX = 1:5\n", {{"X = 1:5\n", "X =\n\n   1   2   3   4   5\n\n"}}, "double"},
    {"DisplayLongerThanTheBuffer", "\nX = 1:200\n", {{"X = 1:200\n", kSomeText}}, "double"},
    {"Semicolon", "\nX = 'abc';\n", {{"X = 'abc';\n", kSilent}}, "char"},
    {"OtherVariableFirst", "\nY = 3\nX = 2 > 1;\n", {{"Y = 3\n", kSomeText}, {"X = 2 > 1;\n", kSilent}},
     "logical"},
    {"ErrorFirst", "\nX = undefinedThing\nX = 1;\n",
     {{"X = undefinedThing\n", kSomeText}, {"X = 1;\n", kSilent}}, "double"},
    {"TextTypedAtPause", "XX = 2;\n", {{"X = 2;\n", kSilent}}, "double"},
    {"LineLongerThan255", "\n" + kLongFirstPiece + "6; X = 1;\n",
     {{kLongFirstPiece, "Y = 345\n"}, {"6; X = 1;\n", kSilent}}, "double"},
    {"LastLineWithoutEnd", "\nX = 1;", {{"X = 1;", kSilent}}, "double"},
    {"InputEndsAtPause", "", {}, ""},
    {"InputEndsAfterOops", "\nY = 1;\n", {{"Y = 1;\n", kSilent}}, ""},
};

class Askrun : public testing::TestWithParam<AskrunCase> {};

// What askrun must print, given the texts the engine printed in each pass.
std::string expectedOutput(const AskrunCase &c, const std::vector<std::string> &printed)
{
    std::string out = kPartOne;
    for (size_t k = 0; k < c.passes.size(); ++k) {
        // askrun shows at most 255 characters of what the engine printed, while the transcript
        // holds the full text.
        out += kQuestion + printed[k].substr(0, 255) + "\nRetrieving X...\n";
        // The last pass creates X unless className is empty. With two passes and a class, only the
        // first gets the Oops line; with one pass and no class, that one gets it and the question
        // is asked again.
        if (k + 1 < c.passes.size() || c.className.empty())
            out += "Oops! You didn't create a variable X.\n\n";
    }
    if (c.className.empty())
        return out + kQuestion;
    return out + "X is class " + c.className + "\t\nDone!\n";
}

TEST_P(Askrun, TalksToTheEngineAsTheUserTyped)
{
    const AskrunCase &c = GetParam();
    ScratchFolder folder;
    const RecordedRun r = runRecorded(folder, {.client = "askrun", .input = c.input});
    ASSERT_TRUE(r.run.started);
    ASSERT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.leftoverChildren, 0);
    EXPECT_TRUE(r.run.boxes.empty());

    std::vector<std::string> expected = kPlotRequests;
    std::vector<std::string> printed;
    for (const Pass &pass : c.passes) {
        expected.push_back(evalEntry(pass.line));
        // Index of the reply to the request just added. In the first pass, 7 plot requests and one
        // eval make it 8, followed by the get at 9.
        const size_t at = expected.size();
        ASSERT_GT(r.transcript.size(), at);
        ASSERT_EQ(r.transcript[at].rfind("printed ", 0), 0u) << r.transcript[at];
        // Skips the 8 characters of "printed ".
        printed.push_back(r.transcript[at].substr(8));
        if (pass.printed) {
            EXPECT_EQ(printed.back(), pass.printed);
        } else {
            EXPECT_NE(printed.back(), "");
        }
        // The reply was checked above, so the recorded entry itself is taken over; the final
        // comparison then tests order and finds missing or extra entries.
        expected.push_back(r.transcript[at]);
        expected.push_back(getEntry("X"));
    }
    expected.push_back("quit");
    EXPECT_EQ(r.transcript, expected);

    EXPECT_EQ(withUnixLineEnds(r.run.out), expectedOutput(c, printed));
    if (c.className.empty()) {
        EXPECT_EQ(r.run.exitCode, 2u);
        EXPECT_EQ(withUnixLineEnds(r.run.err), "\nInput ended before a variable X was created\n");
    } else {
        EXPECT_EQ(r.run.exitCode, 0u);
        EXPECT_EQ(r.run.err, "");
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, Askrun, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
