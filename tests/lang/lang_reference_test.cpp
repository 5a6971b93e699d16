// docs/language.md against the built-in registry: the list of built-ins
// between its markers is exactly what the registry and its descriptions
// print, with every built-in the host registers (figures and host arrays
// included, as the tarvek program registers them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/figure/figure_builtins.h"
#include "runtime/bridge/bridge.h"
#include "runtime/lang/builtin_reference.h"
#include "runtime/lang/builtins.h"
#include "runtime/lang/session.h"

namespace {

const char kPage[] = TARVEK_SOURCE_DIR "/docs/language.md";
// Both markers take in their line's newline, and the page is read as raw bytes, so a page saved
// with CRLF line ends would not match them.
const char kBegin[] = "<!-- The list of built-ins below is printed from the registry: tools/language-reference.sh -->\n";
const char kEnd[] = "<!-- End of the printed list. -->\n";

// Each test calls this first, so that it can run alone or in any order; in a run of the whole
// suite the registration therefore happens several times in one process.
void registerEverything()
{
    registerFigureBuiltins();
    lang::registerHostArrayBuiltins();
    lang::Session session;
}

std::string readPage()
{
    // A file that cannot be opened yields an empty string, which the caller's first assertion
    // reports.
    std::ifstream in(kPage, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page with its printed list made anew; "" when the markers are missing.
std::string withPrintedList(const std::string &page)
{
    size_t begin = page.find(kBegin), end = page.find(kEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
    // The array's size counts the terminating NUL, hence the minus one. Both markers survive while
    // the text between them is replaced: "A" kBegin "old" kEnd "B" becomes "A" kBegin, a blank
    // line, the new list, kEnd "B".
    begin += sizeof kBegin - 1;
    return page.substr(0, begin) + "\n" + lang::builtinReference() + page.substr(end);
}

TEST(LanguageReference, ThePageListsEveryBuiltinAsTheRegistryDescribesIt)
{
    registerEverything();
    std::string page = readPage();
    ASSERT_FALSE(page.empty()) << "cannot read " << kPage;
    std::string expected = withPrintedList(page);
    ASSERT_FALSE(expected.empty()) << kPage << " has lost the markers around its list of built-ins";
    // Setting the variable, even to nothing, rewrites the page and skips the comparisons below.
    // The assertions above come first so that an unreadable page or lost markers never overwrite
    // it with an empty string.
    if (std::getenv("TARVEK_WRITE_REFERENCE")) {
        std::ofstream(kPage, std::ios::binary) << expected;
        return;
    }
    // Compared inside EXPECT_TRUE so that a mismatch prints the advice and not two whole pages.
    EXPECT_TRUE(page == expected) << "docs/language.md does not list the built-ins as the registry describes them.\n"
                                     "Describe new built-ins in runtime/lang/builtin_descriptions.cpp, then run\n"
                                     "tools/language-reference.sh to print the list into the page again.";
    // Searches the fresh list, so a missing description shows even when the page is stale.
    EXPECT_EQ(expected.find("### Not yet described"), std::string::npos)
        << "some built-ins have no description in runtime/lang/builtin_descriptions.cpp";
}

TEST(LanguageReference, EveryDescriptionNamesARegisteredBuiltin)
{
    registerEverything();
    // The reverse check: a description left behind after its built-in was removed or renamed fails
    // here.
    for (const std::string &name : lang::describedBuiltinNames())
        EXPECT_TRUE(lang::findBuiltin(name)) << name << " is described but not registered";
}

TEST(LanguageReference, HelpShowsABuiltinsLineAndForms)
{
    registerEverything();
    lang::Session session;
    std::string printed;
    session.setOutput([&](std::string_view t) { printed += t; });
    session.eval("help unique");
    EXPECT_EQ(printed, "unique: The distinct values, sorted or in order of appearance. (Sets)\n"
                       "  C = unique(A)\n  [C, ia, ic] = unique(A)\n  unique(A, 'stable')\n  unique(A, 'rows')\n"
                       "  unique(A, 'last')\n");
    // The output callback only appends, so the first command's text must go before the next check.
    printed.clear();
    session.eval("help");
    EXPECT_NE(printed.find("docs/language.md"), std::string::npos);
}

}  // namespace
