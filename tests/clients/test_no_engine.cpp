// Each client started from a folder that holds its libraries but no host
// program: engOpen fails and the client says so and ends at once.
#include <gtest/gtest.h>

#include "client_run.h"
#include "scratch_folder.h"

namespace {

using namespace clienttest;

struct NoEngineCase {
    const char *client;
    DWORD exitCode;
    // Windowed clients report in one message box and leave standard error empty; the others write
    // to standard error and open no box.
    bool windowed;
};

class NoEngine : public testing::TestWithParam<NoEngineCase> {};

TEST_P(NoEngine, ReportsAndEndsWithItsExitCode)
{
    const NoEngineCase &c = GetParam();
    ScratchFolder folder;
    const std::string exe = std::string(c.client) + ".exe";
    // Both libraries are copied so that the client can load. With tarvek.exe left out, what fails
    // is the start of the engine and not the start of the client.
    for (const char *file : {exe.c_str(), "libeng.dll", "libtv.dll"})
        folder.copyIn(binFolder() / file);

    const ClientRun run = runClient({(folder.path() / exe).string(), folder.path().string(), "\n"});

    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.leftoverChildren, 0);
    if (c.windowed) {
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].title, c.client);
        EXPECT_EQ(run.boxes[0].text, "Can't start TARVEK engine");
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_TRUE(run.boxes.empty());
        // The message is framed by line ends on both sides; they are brought to one form first so
        // that the comparison does not depend on CR LF.
        EXPECT_EQ(withUnixLineEnds(run.err), "\nCan't start TARVEK engine\n");
    }
}

// 0xFFFFFFFF is an exit status of -1 as it reads in an unsigned DWORD.
INSTANTIATE_TEST_SUITE_P(Clients, NoEngine,
                         testing::Values(NoEngineCase{"askrun", 1, false},
                                         NoEngineCase{"calcwin", 0xFFFFFFFF, true},
                                         NoEngineCase{"sineshow", 0xFFFFFFFF, true},
                                         NoEngineCase{"fallshow", 0xFFFFFFFF, true}),
                         [](const auto &info) { return std::string(info.param.client); });

}  // namespace
