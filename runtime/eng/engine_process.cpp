/*
 * Starts and stops the host program running in engine mode. Startup counts as successful only once
 * the engine's first message is kReady; on a missing program, no channel or a wrong first message
 * the result has no channel, which callers test. Shutdown asks, then waits, then terminates.
 */
#include "engine_process.h"

#include <string>

#include "protocol.h"
#include "runtime/wire/child_process.h"

namespace eng {
namespace {

constexpr DWORD kQuitGraceMs = 10000;

// The host program beside this library.
std::wstring hostProgramPath()
{
    const std::wstring folder = wire::ownFolder();
    if (folder.empty())
        return {};
    const std::wstring path = folder + L"tarvek.exe";
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : path;
}

bool awaitReady(wire::Channel &channel)
{
    uint32_t kind = 0;
    return channel.receive(kind) && kind == kReady;
}

}  // namespace

EngineProcess startEngineProcess()
{
    EngineProcess engine;
    const std::wstring program = hostProgramPath();
    if (program.empty())
        return engine;
    wire::ChildProcess child = wire::startChild(program, kEngineSwitch);
    engine.process = std::move(child.process);
    if (!child.channel)
        return engine;
    engine.channel = std::move(child.channel);
    // An engine that started but did not report ready is shut down here, so no process is left
    // behind.
    if (!awaitReady(*engine.channel)) {
        stopEngineProcess(engine);
        engine.channel.reset();
    }
    return engine;
}

void stopEngineProcess(EngineProcess &engine)
{
    if (engine.channel && !engine.channel->broken() &&
        engine.channel->send(kQuit, 0, [](wire::Sink &) { return true; })) {
        uint32_t kind = 0;
        engine.channel->receive(kind);
    }
    // Closing the channel before waiting lets an engine that got no quit message see its receive
    // fail and end by itself.
    engine.channel.reset();
    if (!engine.process)
        return;
    if (WaitForSingleObject(engine.process.get(), kQuitGraceMs) != WAIT_OBJECT_0) {
        TerminateProcess(engine.process.get(), 1);
        // TerminateProcess only requests the end, so a second wait is needed.
        WaitForSingleObject(engine.process.get(), INFINITE);
    }
    engine.process.reset();
}

}  // namespace eng
