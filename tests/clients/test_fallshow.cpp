// fallshow against the real engine: the engine receives the time vector
// and exactly five commands, the labels as the Big5 bytes they were.
#include <gtest/gtest.h>

#include "recorded_run.h"

namespace {

using namespace clienttest;

TEST(Fallshow, SendsThePlotAndBig5LabelsUnchanged)
{
    ScratchFolder folder;
    const RecordedRun r = runRecorded(folder, {.client = "fallshow"});
    ASSERT_TRUE(r.run.started);
    ASSERT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.exitCode, 0u);
    EXPECT_EQ(r.run.leftoverChildren, 0);
    EXPECT_TRUE(r.run.boxes.empty());

    // 自由落體的距離與時間關係圖, 時間 (秒), 距離 (米) in code page 950.
    const std::vector<std::string> expected = {
        kTimeVectorEntry,
        "eval D = .5.*(-9.8).*T.^2;",
        "eval plot(T, D, 'o-');",
        "eval title('\xa6\xdb\xa5\xd1\xb8\xa8\xc5\xe9\xaa\xba\xb6\x5a\xc2\xf7\xbb\x50\xae\xc9\xb6\xa1"
        "\xc3\xf6\xab\x59\xb9\xcf');",
        "eval xlabel('\xae\xc9\xb6\xa1 (\xac\xed)');",
        "eval ylabel('\xb6\x5a\xc2\xf7 (\xa6\xcc)');",
        "quit",
    };
    EXPECT_EQ(r.transcript, expected);
}

}  // namespace
