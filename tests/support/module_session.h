// A session whose modules come from one folder, and what it printed.
#ifndef TARVEK_TESTS_SUPPORT_MODULE_SESSION_H
#define TARVEK_TESTS_SUPPORT_MODULE_SESSION_H

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/bridge/bridge.h"
#include "program_folder.h"
#include "runtime/lang/session.h"

struct ModuleSession {
    lang::Session session;
    std::string printed;
    // Sees each piece of text as it is printed, while the command runs.
    std::function<void(std::string_view)> onPrint;

    // Modules from this program's folder, or from another's.
    explicit ModuleSession(const std::string &folder = programFolder())
    {
        session.setOutput([this](std::string_view t) {
            printed += t;
            if (onPrint) onPrint(t);
        });
        session.setSearchPath({folder});
        session.setModuleLoader(lang::makeModuleLoader(session));
    }
    std::string run(const std::string &commands)
    {
        printed.clear();
        session.eval(commands);
        return printed;
    }
};

#endif
