// The call path: slots, reporting, errors, clean-up, nesting, loading.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <fstream>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// Puts the command in front of the other arguments. The handles in `more` are used up, because
// callModule destroys its arguments after the call.
Outcome probe(const std::string &command, int nlhs, std::vector<tvArray> more = {},
              const CallOptions &options = {})
{
    more.insert(more.begin(), str(command));
    return callModule("callprobe", nlhs, more, options);
}

std::string besideProgram(const std::string &file)
{
    std::string path = modulePath("x");
    return path.substr(0, path.find_last_of('\\') + 1) + file;
}

TEST(CallPath, PreparesMaxOfResultCountAndOneSlots)
{
    struct Case {
        int nlhs;
        Values expected;
    };
    // A call that asks for no results still has one slot, which is why nlhs 0 expects the same
    // single value as nlhs 1.
    const Case cases[] = {{0, {1}}, {1, {1}}, {3, {1, 2, 3}}};
    for (const Case &c : cases) {
        // Made anew for each case and before the outcome, so it is checked after the results are
        // gone and a leak is reported in the case that caused it.
        LiveGuard guard;
        Outcome out = probe("fill", c.nlhs);
        ASSERT_FALSE(out.failed) << out.error;
        Values got;
        for (const Owned &r : out.results)
            got.push_back(tvGetScalar(r.get()));
        EXPECT_EQ(got, c.expected) << "nlhs " << c.nlhs;
    }
}

TEST(CallPath, ReportsPrintsAndWarningsInOrder)
{
    Outcome out = probe("print", 0);
    ASSERT_FALSE(out.failed) << out.error;
    std::vector<Event> expected = {{Event::Print, "7-seven-7.00|"},
                                   {Event::Warning, "careful"},
                                   {Event::Print, "1099511627776\n"}};
    EXPECT_EQ(out.events, expected);
    // The slot exists, since nlhs 0 still prepares one, but the command leaves it unset and it
    // reads as null.
    EXPECT_EQ(out.result(0), nullptr);
    EXPECT_EQ(probe("long", 0).printed(), std::string(20000, 'x') + "|5") << "no length limit";
}

TEST(CallPath, ErrorEndsTheCallAndReleasesEverythingItMade)
{
    LiveGuard guard;
    for (int i = 0; i < 50; ++i) {
        Outcome out = probe("error", 1);
        ASSERT_TRUE(out.failed);
        EXPECT_EQ(out.error, "probe failed");
        // A failed call hands back no results, while text printed before the error stays recorded.
        EXPECT_TRUE(out.results.empty());
        EXPECT_EQ(out.printed(), "before\n");
    }
}

TEST(CallPath, ReleasesWhatTheModuleLeftLyingAroundButNotItsResult)
{
    LiveGuard guard;
    size_t before = tvLiveArrayCount();
    Outcome out = probe("litter", 1);
    ASSERT_FALSE(out.failed) << out.error;
    // The arguments are already destroyed when callModule returns, so the one array above the
    // earlier count is the result held by the outcome.
    EXPECT_EQ(tvLiveArrayCount(), before + 1);
    EXPECT_EQ(text(out.result(0)), "kept");
}

TEST(CallPath, ModuleSeesTheNameItWasCalledBy)
{
    CallOptions options;
    options.functionName = "renamed";
    Outcome out = probe("name", 1, {}, options);
    EXPECT_EQ(text(out.result(0)), "renamed");
    EXPECT_EQ(out.printed(), "[renamed]");
}

TEST(CallPath, PutVariableAsksTheSink)
{
    LiveGuard guard;
    Outcome out = probe("put", 1, {str("good"), str("1bad"), str(""), str("also_good2")});
    ASSERT_FALSE(out.failed) << out.error;
    // One status per name, 0 for accepted and 1 for refused: "1bad" starts with a digit and gets
    // 1, "also_good2" is a valid name and gets 0.
    EXPECT_EQ(real(out.result(0)), (Values{0, 1, 1, 0}));
    EXPECT_EQ(tvGetScalar(out.variable("good")), 42);
    EXPECT_EQ(tvGetScalar(out.variable("also_good2")), 42);
    EXPECT_EQ(out.variables.size(), 2u);

    CallOptions refusing;
    refusing.refusePuts = true;
    EXPECT_EQ(real(probe("put", 1, {str("good")}, refusing).result(0)), (Values{1}));
    EXPECT_EQ(tvGetScalar(probe("putother", 1).result(0)), 1) << "only the base workspace exists";
}

TEST(CallPath, ResultsAreTheCallersAlone)
{
    LiveGuard guard;
    {
        Owned arg = own(scalar(3));
        tek::Module module(modulePath("callprobe"));
        RecordingSink sink;
        // The temporary command array lives until the end of this full expression and so outlasts
        // the call. tek::call leaves its arguments to the caller, unlike callModule, which is why
        // `arg` can be checked afterwards.
        tek::CallResult r = tek::call(module, "callprobe", 1, {own(str("argback")).get(), arg.get()}, sink);
        ASSERT_FALSE(r.failed) << r.error;
        // The results of tek::call are plain handles that the caller must destroy; without this
        // owner the guard would count a leak.
        Owned result(r.results[0]);
        EXPECT_NE(result.get(), arg.get()) << "an argument handed back must come back as a copy";
        EXPECT_EQ(tvGetScalar(result.get()), 3);
        EXPECT_TRUE(tvIsLiveArray(arg.get()));
    }
    Outcome stored = probe("stored", 2);
    ASSERT_FALSE(stored.failed) << stored.error;
    // The cell in the second result holds the same value 5. The first result must stand on its
    // own, because an array stored in a container is destroyed with that container as well as by
    // its Owned.
    EXPECT_FALSE(tvIsStoredArray(stored.result(0)));
    EXPECT_EQ(tvGetScalar(stored.result(0)), 5);
    EXPECT_EQ(tvGetScalar(tvGetCell_730(stored.result(1), 0)), 5);

    Outcome same = probe("same", 2);
    // Each slot gets its own Owned, so one handle in both slots would be destroyed twice.
    EXPECT_NE(same.result(0), same.result(1));
    EXPECT_EQ(tvGetScalar(same.result(1)), 9);

    EXPECT_EQ(probe("destroyed", 1).result(0), nullptr);
}

TEST(CallPath, ExceptionFromTheModuleEndsTheCall)
{
    // On i386 each DLL carries its own static DWARF-2 unwinder, so an
    // exception cannot leave a module at all: the process terminates.
    // Modules end a call through tekErrMsgTxt only.
    if (sizeof(void *) == 4)
        GTEST_SKIP() << "exceptions cannot cross module boundaries on i386";
    LiveGuard guard;
    Outcome out = probe("throw", 1);
    EXPECT_TRUE(out.failed);
    EXPECT_NE(out.error.find("exception"), std::string::npos) << out.error;
}

// A sink that calls the module again from inside a print of the outer call.
class NestingSink : public RecordingSink {
public:
    explicit NestingSink(tek::Module &m) : module(m) {}
    void print(std::string_view text) override
    {
        RecordingSink::print(text);
        // Lets just the first print of the outer call start an inner one. The inner call reports
        // to a plain RecordingSink, so its prints do not come back here and recurse.
        if (inner.empty()) {
            RecordingSink quiet;
            // The module prints "[outer]" when the "name" command runs under that function name;
            // other text makes the inner call fail instead, for the error case.
            Owned command = own(str(text == "[outer]" ? "name" : "error"));
            tek::CallResult r = tek::call(module, "inner", 1, {command.get()}, quiet);
            // Qualified because the parameter `text` hides the function. The first result is read
            // only when the call succeeded.
            inner = r.failed ? r.error : ts::text(r.results[0]);
            // Keeps the inner results beyond the outer call's clean-up, so the test can see
            // whether that clean-up destroyed them.
            for (tvArray a : r.results)
                kept.emplace_back(a);
        }
    }
    tek::Module &module;
    std::string inner;
    std::vector<Owned> kept;
};

TEST(CallPath, NestedCallsRestoreTheOuterContext)
{
    LiveGuard guard;
    tek::Module module(modulePath("callprobe"));
    {
        NestingSink sink(module);
        Owned command = own(str("name"));
        tek::CallResult r = tek::call(module, "outer", 1, {command.get()}, sink);
        ASSERT_FALSE(r.failed) << r.error;
        Owned result(r.results[0]);
        EXPECT_EQ(sink.inner, "inner");
        EXPECT_EQ(text(result.get()), "outer");
        ASSERT_EQ(sink.kept.size(), 1u);
        EXPECT_TRUE(tvIsLiveArray(sink.kept[0].get())) << "the outer call's end released a nested result";
    }
    {
        NestingSink sink(module);
        Owned command = own(str("print"));
        tek::CallResult r = tek::call(module, "outer", 0, {command.get()}, sink);
        EXPECT_FALSE(r.failed) << "the inner call's error must not end the outer call";
        EXPECT_EQ(sink.inner, "probe failed");
        // Two prints and one warning from the outer call. The inner call's own print went to its
        // quiet sink and is not counted.
        EXPECT_EQ(sink.events.size(), 3u);
    }
}

TEST(CallPath, ModulesThatCannotBeCalled)
{
    struct Case {
        std::string file;
        std::string error; // in words, without the path: the caller names the file
    };
    const std::string suffix = sizeof(void *) == 8 ? ".tekw64" : ".tekw32";
    const Case cases[] = {
        {"nosuchmodule" + suffix, "there is no such file"},
        {"noentry.dll", "it is not a module: it has no tekFunction"},
        {"dataentry.dll", "it is not a module: its tekFunction is not code"},
        {"failedstart" + suffix, "its start-up failed"},
        {"needsabsent" + suffix, "a library it needs is missing: absentlib.dll"},
        {"otherarch.dll", sizeof(void *) == 8 ? "it is a 32-bit module" : "it is a 64-bit module"},
        {"", "it is not a module"},
    };
    // Text under a module's name, in a folder of its own.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test programs running at the same time from sharing the file. The
    // stream below has a block of its own, so the text is written and the file closed before the
    // loading starts.
    const std::string text = std::string(temp) + "tarvek-text-" + std::to_string(GetCurrentProcessId()) + suffix;
    { std::ofstream(text, std::ios::binary) << "not a module at all\n"; }
    for (const Case &c : cases) {
        LiveGuard guard;
        // An entry with an empty file field loads the text file from the temporary folder; the
        // others are looked up beside the program.
        tek::Module module(c.file.empty() ? text : besideProgram(c.file));
        EXPECT_FALSE(module.loaded());
        EXPECT_EQ(module.error(), c.error) << c.file;
        // Calling a module that did not load repeats the load error and still destroys the
        // argument; the guard would otherwise find it alive.
        Outcome out = callLoaded(module, "x", 1, {scalar(1)});
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.error, module.error());
    }
    DeleteFileA(text.c_str());
}

TEST(HostServicesOutsideACall, AreSafe)
{
    EXPECT_STREQ(tekFunctionName(), "");
    Owned v = own(scalar(1));
    EXPECT_EQ(tekPutVariable("base", "x", v.get()), 1);
    EXPECT_EQ(tekPrintf("%s", ""), 0);
    // The death test runs the statement in a child process. With no call to end, the error ends
    // that process with code 1 and the message on its standard error, and this one goes on.
    EXPECT_EXIT(tekErrMsgTxt("no call"), testing::ExitedWithCode(1), "no call");
}

} // namespace
