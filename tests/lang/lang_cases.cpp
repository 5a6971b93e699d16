// The interpreter through its session: the command table, and behaviour
// that needs more than one command line (the session going on after an
// error, scripts, the built-in registry).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lang_case_table.h"
#include "runtime/lang/builtins.h"
#include "runtime/lang/session.h"

namespace {

// Feeds command lines to interpreter sessions and compares what they print, errors included, with
// the expected text character for character. Table tests give each line a fresh session, so no
// variable passes from one case to the next, while tests of what outlives a line keep one session
// and call it again. Two tables also compare the count of live values before and after. The
// console tests replace the process's standard input, and the script tests its current folder, so
// neither kind can run beside others in the same process.
void expectTable(const std::vector<LangCase> &cases)
{
    for (const LangCase &c : cases)
        EXPECT_EQ(runInFreshSession(c.commands), c.printed) << "commands: " << c.commands;
}

TEST(LanguageTable, EachCommandLinePrintsWhatItShould) { expectTable(languageCases()); }

TEST(LanguageFaults, EmptyOperandsOfTheSolvesGiveEmptyResultsOrADimensionError) { expectTable(emptyOperandCases()); }

TEST(LanguageFaults, OneNameRuleForEveryVariableAndField) { expectTable(nameRuleCases()); }

TEST(LanguageFaults, EmptyErrorsNaNConditionsMarkedTextAndMessagesThatNameTheRightThing) { expectTable(smallerFaultCases()); }

TEST(LanguageFaults, GrowthByIndexingKeepsWhatWasThereAndLeavesOtherHoldersAlone) { expectTable(growthCases()); }

TEST(BuiltinTable, EachCommandLinePrintsWhatItShould) { expectTable(builtinCases()); }

// Each line of the numerical built-ins leaves no value behind, the
// solvers' calls of the user's function included.
TEST(NumericTable, EachCommandLinePrintsWhatItShouldAndLeavesNoValueBehind)
{
    // A session runs before the first count, so values that first use creates and keeps are not
    // taken for ones a case left behind.
    runInFreshSession("x = 1;");
    for (const LangCase &c : numericCases()) {
        // Read anew for each case, so one that leaves a value behind does not make the following
        // ones fail too.
        uint64_t live = lang::livePayloadCount();
        EXPECT_EQ(runInFreshSession(c.commands), c.printed) << "commands: " << c.commands;
        EXPECT_EQ(lang::livePayloadCount(), live) << "commands: " << c.commands;
    }
}

TEST(BuiltinTable, CellTextAndDateBuiltinsPrintWhatTheyShouldAndLeaveNoValueAlive)
{
    // Measured around the whole table, so a difference says that some line left a value but not
    // which.
    const uint64_t live = lang::livePayloadCount();
    expectTable(cellTextAndDateCases());
    EXPECT_EQ(lang::livePayloadCount(), live);
}

// Runs the commands in a fresh session whose standard input is `input`;
// standard input is the null device afterwards.
std::string runWithStandardInput(const std::string &input, const std::string &commands)
{
    std::filesystem::path file = std::filesystem::temp_directory_path() / "tarvek_lang_stdin.txt";
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // standard input opens it.
    std::ofstream(file, std::ios::binary) << input;
    EXPECT_TRUE(std::freopen(file.string().c_str(), "r", stdin));
    std::string printed = runInFreshSession(commands);
#ifdef _WIN32
    // Reopening also closes the temporary file, which Windows would otherwise refuse to remove
    // below.
    EXPECT_TRUE(std::freopen("NUL", "r", stdin));
#else
    EXPECT_TRUE(std::freopen("/dev/null", "r", stdin));
#endif
    std::filesystem::remove(file);
    return printed;
}

// Identifier 0 reads standard input: lines with and without their ends,
// the end of input, and columns of numbers.
TEST(BuiltinConsole, FileIdentifierZeroReadsStandardInput)
{
    // fgetl drops the line end and fgets keeps it, so the codes of "second" are followed by 10.
    // textscan then takes the two rows of numbers, after which feof gives 1 and fgetl gives -1.
    EXPECT_EQ(runWithStandardInput("first line\nsecond\n1 2\n3 4\n",
                                   "a = fgetl(0), b = double(fgets(0)), c = textscan(0, '%f %f'); [c{:}], feof(0), fgetl(0)"),
              "a = 'first line'\nb =\n\n   115   101    99   111   110   100    10\n\nans =\n\n   1   2\n   3   4\n\n"
              "ans = 1\nans = -1\n");
}

// input reads standard input a line at a time: numbers (asking again for
// a line that is none), text with 's', and [] at the end of input.
TEST(BuiltinConsole, InputReadsLinesOfStandardInput)
{
    // The first line is evaluated, so [1 2] * 2 gives 2 and 4. foo(1) is refused and the same
    // prompt appears again before 7 is taken. With 's' the line is kept as text.
    EXPECT_EQ(runWithStandardInput("[1 2] * 2\nfoo(1)\n7\nsome words\n",
                                   "x = input('n? '), y = input('k? '), s = input('', 's'), z = input('more? ')"),
              "n? x =\n\n   2   4\n\nk? Enter numbers, such as 3, [1 2 3] or -1.5e3.\nk? y = 7\ns = 'some words'\n"
              "more? z = [](0x0)\n");
}

TEST(LanguageSession, AnErrorEndsTheLineButKeepsTheVariables)
{
    CapturedSession s;
    // The failing statement stops the rest of the line: x keeps the 5 set before it, the later x =
    // 6 never runs, and y is not created.
    EXPECT_EQ(s.run("x = 5; y = [1 2] + [1 2 3]; x = 6"), "Error: Matrix dimensions must agree for '+' (1x2 and 1x3).\n");
    EXPECT_FALSE(s.session.eval("undefined_name"));
    EXPECT_EQ(s.session.lastError(), "Undefined function or variable 'undefined_name'.");
    EXPECT_EQ(s.run("x"), "x = 5\n");
    EXPECT_TRUE(s.session.eval("x = x + 1;"));
    ASSERT_TRUE(s.session.getVariable("x"));
    EXPECT_EQ(s.session.getVariable("x")->scalarValue(), 6);
    EXPECT_FALSE(s.session.getVariable("y"));
}

TEST(LanguageSession, AnInterruptEndsAnEndlessLoopAndTheSessionGoesOn)
{
    lang::Session session;
    std::string printed;
    session.setOutput([&](std::string_view t) {
        printed += t;
        // The interrupt is raised from inside the output callback, while eval is still running.
        // The loop ends before another addition, so k stays 3.
        if (t == "3\n") session.interrupt();
    });
    EXPECT_FALSE(session.eval("k = 0; while true, k = k + 1; disp(k); end"));
    EXPECT_EQ(printed, "1\n2\n3\nError: Interrupted.\n");
    EXPECT_EQ(session.getVariable("k")->scalarValue(), 3);
    printed.clear();
    // A later line must run to its end, which shows that the request does not stay set after it
    // has been served.
    EXPECT_TRUE(session.eval("for j = 1:2, disp(j + 10), end"));
    EXPECT_EQ(printed, "11\n12\n");
}

TEST(LanguageSession, VariablesPutFromOutsideAreTheUsersOwn)
{
    CapturedSession s;
    lang::Value v = lang::Value::matrix(2, 1, lang::ClassId::Int16);
    v.as<int16_t>()[0] = 3;
    v.as<int16_t>()[1] = -4;
    s.session.putVariable("T", v);
    EXPECT_EQ(s.run("T, class(T)"), "T =\n\n    3\n   -4\n\nans = 'int16'\n");
    // Writing to one element must give the variable storage of its own if it still shares that of
    // v.
    s.run("T(1) = 100;");
    EXPECT_EQ(v.as<int16_t>()[0], 3) << "the value put in must not change with the variable";
}

// Taking a variable leaves the workspace without it; its storage is then
// the taker's alone.
TEST(LanguageSession, ATakenVariableLeavesTheWorkspace)
{
    CapturedSession s;
    s.run("A = [1 2 3];");
    std::optional<lang::Value> taken = s.session.takeVariable("A");
    ASSERT_TRUE(taken.has_value());
    // Sole ownership shows that the session holds no further reference to the storage.
    EXPECT_TRUE(taken->ownsPayloadAlone());
    EXPECT_EQ(taken->numel(), 3u);
    EXPECT_FALSE(s.session.getVariable("A").has_value());
    EXPECT_EQ(s.run("exist('A')"), "ans = 0\n");
    EXPECT_FALSE(s.session.takeVariable("A").has_value());
    EXPECT_FALSE(s.session.takeVariable("never_defined").has_value());
}

// Scripts run in the calling workspace, from the current folder.
class ScriptFolder : public ::testing::Test {
protected:
    // Initialised when the fixture is built, before SetUp changes the folder.
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::path dir;

    void SetUp() override
    {
        // The fixture's address in the name keeps apart folders of fixtures alive at the same time
        // in one process.
        dir = std::filesystem::temp_directory_path() /
              ("tarvek_lang_scripts_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        // The folder must be left before it is removed, since Windows does not delete a process's
        // current folder.
        std::filesystem::current_path(saved);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string &name, const std::string &text)
    {
        // Binary mode keeps line ends and a leading byte-order mark exactly as given.
        std::ofstream(dir / (name + ".tks"), std::ios::binary) << text;
    }
};

TEST_F(ScriptFolder, AScriptSeesAndSetsTheCallersVariables)
{
    write("plotSine", "% a sample script\nT = 0:0.5:1;\nd = numel(T) * k;\n");
    CapturedSession s;
    // 0:0.5:1 has three elements and k is 2 in the caller, so d is 6. It is read on the next line,
    // outside the script.
    EXPECT_EQ(s.run("k = 2; plotSine\nd"), "d = 6\n");
    EXPECT_EQ(s.run("plotSine(1)"), "Error: 'plotSine' is a script and takes no arguments.\n");
}

TEST_F(ScriptFolder, AScriptSavedWithAByteOrderMarkRuns)
{
    write("marked", "\xEF\xBB\xBF% saved with a mark\ny = 2;\n");
    CapturedSession s;
    EXPECT_EQ(s.run("marked\ny"), "y = 2\n");
    EXPECT_TRUE(s.session.runFile("marked.tks"));
}

TEST_F(ScriptFolder, AFailingOrSelfCallingScriptEndsAsAnError)
{
    write("broken", "a = 1;\nb = [1 2\n");
    // The script's only line calls the script itself, so the nesting limit has to end it as an
    // ordinary error.
    write("again", "again\n");
    CapturedSession s;
    EXPECT_EQ(s.run("broken"), "Error: Parse error in broken.tks at line 2: unbalanced brackets: '[' is not closed.\n");
    EXPECT_EQ(s.run("again"), "Error in again (line 1): Calls are nested too deeply (more than 64 levels).\n");
    EXPECT_EQ(s.run("disp('still here')"), "still here\n");
}

TEST_F(ScriptFolder, ARunFileReportsAMissingFile)
{
    CapturedSession s;
    EXPECT_FALSE(s.session.runFile("no_such_script.tks"));
    EXPECT_EQ(s.printed, "Error: Cannot open the script file 'no_such_script.tks'.\n");
}

TEST(LanguageRegistry, RegisteredBuiltinsMayTakeCommandSyntax)
{
    // Registered with no session at hand; the one created below finds the command by name.
    lang::registerBuiltin(
        "probe_words",
        [](lang::Context &ctx, std::vector<lang::Value> &args, int nargout) -> std::vector<lang::Value> {
            std::string joined;
            for (auto &a : args) joined += "<" + a.text() + ">";
            ctx.print(joined + " nargout=" + std::to_string(nargout) + "\n");
            return {};
        },
        lang::CommandSyntax::Allowed);
    CapturedSession s;
    // Words after the name arrive as text arguments, and quotes hold two words together as one.
    // The semicolon ends the command, so the second call gets no arguments.
    EXPECT_EQ(s.run("probe_words on 'two words'; probe_words"), "<on><two words> nargout=0\n nargout=0\n");
    EXPECT_EQ(s.run("probe_words('x')"), "<x> nargout=0\n");
    // sin does not take command syntax, so a bare word after it is a parse error and not an
    // argument.
    EXPECT_EQ(s.run("sin on"), "Error: Parse error at line 1: unexpected 'on' after the statement.\n");
}

}  // namespace
