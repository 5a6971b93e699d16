// typesurvey over a type library whose reading faults inside the system's
// own type-information code (ADODB 2.8, which the prefix ships: its
// _Command's function descriptions).  In process such a query would end
// the session; isolated, the fault is the caller's error, the caller's
// variables stay and the next calls work.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "runtime/bridge/bridge.h"
#include "runtime/lang/session.h"
#include "support/fixture_registry.h"
#include "tests/support/program_folder.h"
#include "support/fresh_ids.h"

namespace {

const char *const sheet = "{5D003098-3D6B-11D5-B155-00D0B7BA7544}";
const char *const adodbLibrary = "{2A75196C-D9EB-4129-B803-931327F72D5C}";
const char *const adodbCommand = "{00000507-0000-0010-8000-00AA006D2EA4}";

// ADODB's command class in the sheet packager category, with its type
// library: the guard puts back what the prefix had.  The walk reads the
// members of the library's coclasses that are registered.
void registerAdodbCommand(RegistryGuard &guard)
{
    std::string viProgId = uniquePrefix("TsAdodb") + ".Command";
    std::string progId = viProgId + ".6";
    ClassEntry entry = {adodbCommand, "Command", "C:\\Program Files\\Common Files\\System\\ADO\\msado15.dll",
                        progId.c_str(), viProgId.c_str(), adodbLibrary, "2.8"};
    ASSERT_TRUE(registerClass(guard, entry));
    ASSERT_TRUE(registerClassCategory(guard, adodbCommand, sheet));
}

TEST(Isolation, AFaultInTheSystemsTypeLibraryReaderIsTheCallersError)
{
    RegistryGuard guard;
    registerAdodbCommand(guard);
    lang::Session session;
    std::string printed;
    session.setOutput([&](std::string_view t) { printed += t; });
    session.setSearchPath({programFolder()});
    session.setModuleLoader(lang::makeModuleLoader(session));

    EXPECT_FALSE(session.eval("x = 7; isolate('typesurvey'); s = typesurvey()"));
    EXPECT_EQ(printed.rfind("Error: typesurvey crashed: access violation at 0x", 0), 0u) << printed;
    EXPECT_NE(printed.find("; its module host was restarted\n"), std::string::npos) << printed;

    printed.clear();
    EXPECT_TRUE(session.eval("x, exist('s', 'var'), y = onedouble(x)"));
    EXPECT_EQ(printed, "x = 7\nans = 0\ny = 14\n");

    // With ADODB's class gone the same query runs in the fresh module host.
    guard.restore();
    printed.clear();
    EXPECT_TRUE(session.eval("s = typesurvey(); isstruct(s)")) << printed;
    EXPECT_NE(printed.find("ans = 1\n"), std::string::npos) << printed;
}

}  // namespace
