// sineshow against the real engine, started from folders with and without
// the plotSine script and from folders at the edge of its 256-byte buffer.
#include <gtest/gtest.h>

#include <sstream>

#include "recorded_run.h"
#include "transcript.h"

namespace {

using namespace clienttest;
namespace fs = std::filesystem;

// A folder inside base whose full name is exactly length characters.
fs::path folderOfLength(const fs::path &base, size_t length)
{
    // Every round spends one character on the separator and at most 100 on a name, which keeps
    // single names short. From a base of 40 characters to 255: room is 214, then 113, then 12, so
    // names of 100, 100 and 12 are added and the path ends at 40 + 101 + 101 + 13 = 255.
    fs::path folder = base;
    while (folder.string().size() + 1 < length) {
        const size_t room = length - folder.string().size() - 1;
        folder /= std::string(room > 100 ? 100 : room, 'f');
    }
    fs::create_directories(folder);
    return folder;
}

bool listsVariable(const std::string &listing, const std::string &name)
{
    // The first word of a line must equal the name as a whole, so a line that starts with "xlabel"
    // does not count as x.
    std::istringstream lines(listing);
    std::string line, first;
    while (std::getline(lines, line))
        if (std::istringstream(line) >> first && first == name)
            return true;
    return false;
}

struct SineshowCase {
    const char *name;
    bool withScript;
    size_t folderLength;  // 0: the client's own folder
    bool folderFits;
};

// 255 characters and the closing zero fill 256 bytes exactly; one character more no longer fits.
const SineshowCase kCases[] = {
    {"WithPlotSine", true, 0, true},
    {"WithoutPlotSine", false, 0, true},
    {"FolderOf255Characters", true, 255, true},
    {"FolderOf256Characters", true, 256, false},
};

class Sineshow : public testing::TestWithParam<SineshowCase> {};

TEST_P(Sineshow, ShowsOnlyWhatWhosPrinted)
{
    const SineshowCase &c = GetParam();
    ScratchFolder folder;
    const fs::path working = c.folderLength ? folderOfLength(folder.path(), c.folderLength) : folder.path();
    if (c.folderLength) {
        // The edge cases prove nothing unless the path has exactly the wanted length, so this is
        // settled before the client runs.
        ASSERT_EQ(working.string().size(), c.folderLength);
    }
    if (c.withScript)
        fs::copy_file(binFolder() / "samples" / "plotSine.tks", working / "plotSine.tks");

    const RecordedRun r = runRecorded(folder, {.client = "sineshow", .workingFolder = working.string()});
    ASSERT_TRUE(r.run.started);
    ASSERT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.leftoverChildren, 0);
    ASSERT_EQ(r.run.boxes.size(), 1u);
    EXPECT_EQ(r.run.boxes[0].title, c.folderFits ? "TARVEK - whos" : "sineshow");

    // When the name does not fit, the client puts no variable and runs no command: the engine sees
    // nothing but the close.
    if (!c.folderFits) {
        EXPECT_EQ(r.run.exitCode, 2u);
        EXPECT_EQ(r.run.boxes[0].text, "Can't read the working folder into 256 bytes");
        EXPECT_EQ(r.transcript, std::vector<std::string>{"quit"});
        return;
    }
    EXPECT_EQ(r.run.exitCode, 0u);
    // Four requests, the text whos printed, and quit. The count is asserted first because the
    // iterators and indexes below would run past a shorter transcript.
    ASSERT_EQ(r.transcript.size(), 6u);
    const std::vector<std::string> requests(r.transcript.begin(), r.transcript.begin() + 4);
    EXPECT_EQ(requests, (std::vector<std::string>{"put appDir char 1x" + std::to_string(working.string().size()) +
                                                      " '" + working.string() + "'",
                                                  "eval cd(appDir)", "eval plotSine", "eval whos"}));
    ASSERT_EQ(r.transcript[4].rfind("printed ", 0), 0u);
    EXPECT_EQ(r.transcript[5], "quit");

    const std::string &listing = r.run.boxes[0].text;
    // The prefix "printed " is 8 characters long; after it at most 255 characters are compared, as
    // many as a 256-byte buffer holds beside its closing zero.
    EXPECT_EQ(listing, r.transcript[4].substr(8, 255));
    EXPECT_TRUE(listsVariable(listing, "appDir")) << listing;
    // Without the script the same four requests are still sent, and x and y are then missing from
    // the listing.
    EXPECT_EQ(listsVariable(listing, "x"), c.withScript) << listing;
    EXPECT_EQ(listsVariable(listing, "y"), c.withScript) << listing;
}

INSTANTIATE_TEST_SUITE_P(Folders, Sineshow, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
