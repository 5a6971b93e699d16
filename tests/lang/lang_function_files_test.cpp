// Function files, scripts with local functions and the search path, run
// from a scratch folder of small fixture files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lang_case_table.h"
#include "lang_function_table.h"
#include "runtime/lang/session.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class FunctionFolder : public ::testing::Test {
protected:
    fs::path saved = fs::current_path();
    fs::path dir;

    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tarvek_lang_functions_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::remove_all(dir);
        for (const FunctionFixture &f : functionFixtures()) writeFile(dir / (std::string(f.name) + ".tks"), f.text);
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(saved);
        fs::remove_all(dir);
    }
};

TEST_F(FunctionFolder, EachCommandLinePrintsWhatItShould)
{
    for (const LangCase &c : functionFileCases())
        EXPECT_EQ(runInFreshSession(c.commands), c.printed) << "commands: " << c.commands;
}

TEST_F(FunctionFolder, WhichSaysWhatANameIsAndWhere)
{
    CapturedSession s;
    std::string sqr = fs::absolute(dir / "sqr.tks").string();
    std::string script = fs::absolute(dir / "scriptish.tks").string();
    std::string lib = (fs::path("lib") / "libfn.tks").string();
    EXPECT_EQ(s.run("which sqr, which scriptish"), sqr + "  (function file)\n" + script + "  (script)\n");
    EXPECT_EQ(s.run("addpath lib\nwhich libfn"), lib + "  (function file)\n");
    EXPECT_EQ(s.run("w = which('helper')\nfunction helper()\nend"), "w = 'helper is a local function.'\n");
}

TEST_F(FunctionFolder, AFileChangedOnDiskIsParsedAgain)
{
    CapturedSession s;
    writeFile(dir / "changing.tks", "function r = changing()\nr = 1;\n");
    EXPECT_EQ(s.run("changing()"), "ans = 1\n");
    // A different length, so that the change shows even where file times
    // are coarse.
    writeFile(dir / "changing.tks", "function r = changing()\nr = 22;\n");
    fs::last_write_time(dir / "changing.tks", fs::last_write_time(dir / "changing.tks") + std::chrono::seconds(2));
    EXPECT_EQ(s.run("changing()"), "ans = 22\n");
    EXPECT_EQ(s.run("clear functions; changing()"), "ans = 22\n");
}

// A workspace per call: variables of one call are gone when it returns,
// and a handle made inside keeps what it captured.
TEST_F(FunctionFolder, EachCallHasItsOwnWorkspace)
{
    CapturedSession s;
    writeFile(dir / "maker.tks", "function h = maker(k)\nhidden = k * 2;\nh = @(x) x + hidden;\n");
    EXPECT_EQ(s.run("h = maker(5); h(1), exist('hidden'), exist('k')"), "ans = 11\nans = 0\nans = 0\n");
    EXPECT_EQ(s.run("x = 7; fact(3); x"), "x = 7\n");
}

}  // namespace
