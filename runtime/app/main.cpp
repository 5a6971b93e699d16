// The TARVEK host program.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <windows.h>

#include "command_line.h"
#include "command_window.h"
#include "fatal_faults.h"
#include "offscreen_figure_notice.h"
#include "standard_streams.h"
#include "runtime/bridge/bridge.h"
#include "runtime/eng/engserve.h"
#include "runtime/figure/figure_builtins.h"
#include "runtime/lang/session.h"
#include "runtime/modhost/call_watch.h"
#include "runtime/modhost/module_host.h"
#include "runtime/modhost/module_host_server.h"

namespace {

constexpr const char *kUsage =
    "usage: tarvek                the command window\n"
    "       tarvek -r \"commands\"  runs the commands and exits\n"
    "       tarvek FILE           runs the script file\n"
    "       tarvek --isolate NAME[,NAME...] ...   runs those modules out of process\n"
    "       tarvek --engine       serves an engine client (started by libeng)\n"
    "       tarvek --module-host  serves module calls (started by the host)\n";

std::string programFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return ".";
    return std::filesystem::path(path).parent_path().string();
}

// The folders of TARVEK_PATH, separated by ';', then the program's own
// folder (where the built modules land): a user's folder can hold a
// function of the same name as one shipped with the program.  Then the
// other architecture's program folder, whose modules a module host
// serves.  Folders that addpath adds come before all of them.
std::vector<std::string> searchPath()
{
    std::vector<std::string> folders;
    const char *extra = std::getenv("TARVEK_PATH");
    std::string rest = extra ? extra : "";
    size_t start = 0;
    while (start <= rest.size() && !rest.empty()) {
        size_t end = rest.find(';', start);
        std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) folders.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    folders.push_back(programFolder());
    std::string other = modhost::programFolder(modhost::otherArch());
    if (!other.empty()) folders.push_back(other);
    return folders;
}

lang::Session *interruptible = nullptr;

// Ctrl+C ends the running command, not the session.
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT || !interruptible) return FALSE;
    interruptible->interrupt();
    modhost::interruptOutOfProcessCall();
    return TRUE;
}

}  // namespace

int main(int argc, char **argv)
{
    CommandLine cl = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // A module host's faults are its host's errors: it tells the host what happened.
    reportFatalFaults(cl.mode == RunMode::ModuleHost ? modhost::reportFaultToHost : nullptr);
    if (cl.mode == RunMode::ModuleHost) return modhost::runModuleHost();
    if (cl.mode != RunMode::Engine) useBareLineEndsOffConsole();
    if (cl.mode == RunMode::Usage) {
        if (!cl.error.empty()) std::fprintf(stderr, "tarvek: %s\n", cl.error.c_str());
        std::fputs(kUsage, cl.error.empty() ? stdout : stderr);
        return cl.error.empty() ? 0 : 1;
    }
    registerFigureBuiltins();
    lang::registerHostArrayBuiltins();
    lang::Session session;
    session.setSearchPath(searchPath());
    std::unique_ptr<lang::ModuleLoader> loader = lang::makeModuleLoader(session);
    for (const std::string &name : cl.isolated) loader->isolate(name, 0);
    session.setModuleLoader(std::move(loader));
    // The engine hands everything a command prints, errors included, to
    // its client in one buffer.
    if (cl.mode != RunMode::Engine) {
        sendErrorsToStandardError(session);
        interruptible = &session;
        SetConsoleCtrlHandler(onConsoleControl, TRUE);
    }
    switch (cl.mode) {
    case RunMode::Engine: return runEngineServer(session);
    case RunMode::Batch: {
        bool ok = session.eval(cl.text);
        if (session.quitRequested()) return session.exitCode();
        return ok ? 0 : 1;
    }
    case RunMode::ScriptFile: {
        bool ok = session.runFile(cl.text);
        if (session.quitRequested()) return session.exitCode();
        return ok ? 0 : 1;
    }
    default:
        noticeOffscreenFiguresOnFirstPlot();
        return runCommandWindow(session);
    }
}
