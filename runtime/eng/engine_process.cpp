#include "engine_process.h"

#include <string>
#include <vector>

#include "protocol.h"

namespace eng {
namespace {

constexpr DWORD kQuitGraceMs = 10000;

std::wstring hostProgramPath()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&hostProgramPath), &self))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    path += L"tarvek.exe";
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : path;
}

std::wstring handleText(HANDLE h)
{
    return std::to_wstring(reinterpret_cast<uintptr_t>(h));
}

bool makeInheritable(HANDLE h, bool on)
{
    return SetHandleInformation(h, HANDLE_FLAG_INHERIT, on ? HANDLE_FLAG_INHERIT : 0);
}

// The child's standard handles lead nowhere: in engine mode everything it
// prints belongs in the replies, never on a console.
wire::UniqueHandle openNullDevice()
{
    return wire::UniqueHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
}

// The handles the child inherits, as a process attribute: on Windows this
// keeps every other inheritable handle of the caller out of the child.
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles))
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        initialised_ = true;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            list_ = list;
    }
    ~InheritList()
    {
        if (initialised_)
            DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
    }
    InheritList(const InheritList &) = delete;
    InheritList &operator=(const InheritList &) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool initialised_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct ChildEnds {
    HANDLE in, out, section, nul;
};

wire::UniqueHandle launch(const std::wstring &program, const ChildEnds &ends)
{
    std::wstring command = L"\"" + program + L"\" " + kEngineSwitch + L" " + kChannelSwitch + L" " +
                           handleText(ends.in) + L"," + handleText(ends.out) + L"," +
                           handleText(ends.section);
    InheritList inherit({ends.in, ends.out, ends.section, ends.nul});
    if (!inherit.get())
        return {};
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = ends.nul;
    si.lpAttributeList = inherit.get();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                        &si.StartupInfo, &pi))
        return {};
    CloseHandle(pi.hThread);
    return wire::UniqueHandle(pi.hProcess);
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
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, nullptr, 0))
        return engine;
    wire::UniqueHandle requestRead(r), requestWrite(w);
    if (!CreatePipe(&r, &w, nullptr, 0))
        return engine;
    wire::UniqueHandle replyRead(r), replyWrite(w);
    wire::UniqueHandle section = wire::createSection();
    wire::UniqueHandle nul = openNullDevice();
    if (!section || !nul)
        return engine;
    const ChildEnds ends{requestRead.get(), replyWrite.get(), section.get(), nul.get()};
    for (HANDLE h : {ends.in, ends.out, ends.section, ends.nul})
        if (!makeInheritable(h, true))
            return engine;
    engine.process = launch(program, ends);
    // Only the child keeps its ends: once ours are closed, its death
    // breaks the pipes and every wait on it ends.
    makeInheritable(section.get(), false);
    requestRead.reset();
    replyWrite.reset();
    nul.reset();
    if (!engine.process)
        return engine;
    engine.channel = std::make_unique<wire::Channel>(std::move(replyRead), std::move(requestWrite),
                                                     std::move(section));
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
    engine.channel.reset();
    if (!engine.process)
        return;
    if (WaitForSingleObject(engine.process.get(), kQuitGraceMs) != WAIT_OBJECT_0) {
        TerminateProcess(engine.process.get(), 1);
        WaitForSingleObject(engine.process.get(), INFINITE);
    }
    engine.process.reset();
}

}  // namespace eng
