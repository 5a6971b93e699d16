// The figures that calcwin, fallshow and sineshow have the engine draw,
// printed by the engine itself as each client closes it, and kept as
// bin/pictures/CLIENT.png to be looked at.  CTest runs this program with a
// zh_TW.big5 locale, so that the engine reads fallshow's labels in code
// page 950.
#include <gtest/gtest.h>

#include "recorded_run.h"
#include "tests/figure/png_probe.h"

namespace {

using namespace clienttest;
namespace fs = std::filesystem;

class Pictures : public testing::TestWithParam<const char *> {};

TEST_P(Pictures, EngineDrawsTheClientsFigure)
{
    const std::string client = GetParam();
    ScratchFolder folder;
    fs::copy_file(binFolder() / "samples" / "plotSine.tks", folder.path() / "plotSine.tks");
    const fs::path picture = folder.path() / (client + ".png");
    const RecordedRun r =
        runRecorded(folder, {.client = client, .finish = "print('-dpng', '" + picture.string() + "')"});
    ASSERT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.exitCode, 0u);
    EXPECT_EQ(r.run.leftoverChildren, 0);

    engtest::Picture p;
    ASSERT_TRUE(engtest::readPng(picture.wstring(), p));
    int dark = 0;
    for (uint32_t pixel : p.pixels)
        dark += (pixel & 0xFF) < 128;
    EXPECT_GT(dark, p.width * p.height / 200) << "a plot with axes, a curve and labels";

    fs::create_directories(binFolder() / "pictures");
    fs::copy_file(picture, binFolder() / "pictures" / picture.filename(), fs::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(Clients, Pictures, testing::Values("calcwin", "fallshow", "sineshow"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
