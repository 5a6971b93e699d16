// calcwin against the real engine: its two message boxes, what the engine
// received, and the sound ending when d holds no second eigenvalue.
#include <gtest/gtest.h>

#include "recorded_run.h"
#include "transcript.h"

namespace {

using namespace clienttest;

const char *const kNoEigenvalue = "The engine returned no second eigenvalue in d";

// One run of calcwin with the engine's state altered around it. The recorder runs setup and
// beforeGet without noting them, so the same transcript is expected in each case.
struct CalcwinCase {
    const char *name;
    std::string setup;      // engine commands before calcwin's first
    std::string beforeGet;  // engine commands just before d is fetched
    std::string secondBox;
    DWORD exitCode;
    bool listingFillsBuffer = false;
};

// Returns "v1 = 1; v2 = 1; " and so on up to v40, enough variables to make the whos listing longer
// than the 255 characters the box shows.
std::string manyVariables()
{
    std::string commands;
    for (int k = 1; k <= 40; ++k)
        commands.append("v").append(std::to_string(k)).append(" = 1; ");
    return commands;
}

// The engine's own d, or one the test puts in its place just before
// calcwin fetches it.
const CalcwinCase kCases[] = {
    {"Eigenvalues", "", "", "Eigenval 2: 0.597327", 0},
    {"ListingLongerThanTheBuffer", manyVariables(), "", "Eigenval 2: 0.597327", 0, true},
    {"ComplexD", "", "d = [1; 2+3i; 4];", "Eigenval 2: 2+3i", 0},
    {"NoD", "", "clear d", kNoEigenvalue, 2},
    {"OneElement", "", "d = 0.5;", kNoEigenvalue, 2},
    {"EmptyD", "", "d = [];", kNoEigenvalue, 2},
    {"DNotDouble", "", "d = 'eigenvalues';", kNoEigenvalue, 2},
};

class Calcwin : public testing::TestWithParam<CalcwinCase> {};

TEST_P(Calcwin, ShowsTheListingThenTheSecondEigenvalue)
{
    const CalcwinCase &c = GetParam();
    ScratchFolder folder;
    const RecordedRun r = runRecorded(folder, {.client = "calcwin", .setup = c.setup, .beforeGet = c.beforeGet});
    ASSERT_TRUE(r.run.started);
    ASSERT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.exitCode, c.exitCode);
    EXPECT_EQ(r.run.leftoverChildren, 0);

    // With A stored by columns, A'*A is [14 32; 32 77], with trace 91 and determinant 54, so its
    // eigenvalues are about 0.597327 and 90.4027. A*A' has these and a zero, which makes 0.597327
    // the second in ascending order.
    const std::vector<std::string> before = {
        kTimeVectorEntry,
        "eval D = .5.*(-9.8).*T.^2;",
        "eval plot(T,D);",
        "eval title('Position vs. Time for a falling object');",
        "eval xlabel('Time (seconds)');",
        "eval ylabel('Position (meters)');",
        "put A double 3x2 1 2 3 4 5 6",
        "eval d = eig(A*A')",
        "eval whos",
    };
    // The 9 requests are followed by the printed listing, "get d" and "quit", 12 entries in all.
    // Only whos has a printed entry, so the exact size also shows that the other evaluations
    // weren't captured. Stopping here on a mismatch protects the indexing below.
    ASSERT_EQ(r.transcript.size(), before.size() + 3);
    EXPECT_EQ(std::vector<std::string>(r.transcript.begin(), r.transcript.begin() + before.size()), before);
    const std::string &listing = r.transcript[before.size()];
    ASSERT_EQ(listing.rfind("printed ", 0), 0u);
    EXPECT_EQ(r.transcript[before.size() + 1], "get d");
    EXPECT_EQ(r.transcript[before.size() + 2], "quit");

    ASSERT_EQ(r.run.boxes.size(), 2u);
    EXPECT_EQ(r.run.boxes[0].title, "TARVEK - whos");
    EXPECT_EQ(r.run.boxes[0].text, listing.substr(8, 255));
    // Checked in both directions: the long listing must reach the limit, and the ordinary ones
    // must stay below it, so that they are shown whole.
    EXPECT_EQ(r.run.boxes[0].text.size() == 255, c.listingFillsBuffer);
    // The recorder and the real engine both belong to the client's job, so either of them counts
    // as a live descendant.
    EXPECT_GT(r.run.boxes[0].liveDescendants, 0) << "the listing is shown while the engine runs";
    EXPECT_EQ(r.run.boxes[1].title, "calcwin");
    EXPECT_EQ(r.run.boxes[1].text, c.secondBox);
    EXPECT_EQ(r.run.boxes[1].liveDescendants, 0) << "the engine is closed before the value is shown";
}

INSTANTIATE_TEST_SUITE_P(Engines, Calcwin, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
