/*
 * Joins a starter and its child over two pipes and a section. startChild creates them, writes the
 * child's handle values into the command line, marks those handles inheritable and calls launch,
 * which limits inheritance to exactly that list. Once the process exists, the starter drops its
 * copies of the child's pipe ends and moves its own ends into a Channel. In the child,
 * channelHandles reads the same values back in the same order. ownFolder is independent of this
 * and finds the directory of the module holding the code.
 */
#include "child_process.h"

#include <cwchar>

namespace wire {
namespace {

// An inherited handle has the same value in the child, so its decimal text is enough to pass it
// on; channelHandles parses it in base 10.
std::wstring handleText(HANDLE h) { return std::to_wstring(reinterpret_cast<uintptr_t>(h)); }

bool makeInheritable(HANDLE h, bool on)
{
    return SetHandleInformation(h, HANDLE_FLAG_INHERIT, on ? HANDLE_FLAG_INHERIT : 0);
}

UniqueHandle openNullDevice()
{
    return UniqueHandle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

// The handles the child inherits, as a process attribute: on Windows this
// keeps every other inheritable handle of the caller out of the child.
class InheritList {
public:
    // The attribute refers to the array in handles_ without copying it, so this object must live
    // until CreateProcessW has returned.
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles))
    {
        SIZE_T size = 0;
        // This call is expected to fail: it only reports the bytes needed for a list of one
        // attribute.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        // Kept apart from list_ because a failed update still leaves a list to delete, while get()
        // must stay null so that launch gives up.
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

bool launch(const std::wstring &program, std::wstring command, std::vector<HANDLE> inherited, HANDLE nul,
            ChildProcess &child)
{
    InheritList inherit(std::move(inherited));
    if (!inherit.get())
        return false;
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nul;
    si.lpAttributeList = inherit.get();
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command buffer, hence the by-value string. Inheritance
    // must be TRUE even with a handle list; the list only narrows it.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr, &si.StartupInfo, &pi))
        return false;
    CloseHandle(pi.hThread);
    child.process.reset(pi.hProcess);
    child.id = pi.dwProcessId;
    return true;
}

}  // namespace

ChildProcess startChild(const std::wstring &program, const std::wstring &mode,
                        const std::vector<HANDLE> &alsoInherited)
{
    ChildProcess child;
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, nullptr, 0))
        return child;
    UniqueHandle requestRead(r), requestWrite(w);
    if (!CreatePipe(&r, &w, nullptr, 0))
        return child;
    UniqueHandle replyRead(r), replyWrite(w);
    UniqueHandle section = createSection();
    UniqueHandle nul = openNullDevice();
    if (!section || !nul)
        return child;
    // The order is the contract with the child: request read end, reply write end, section, then
    // extras. Values 100, 104 and 108 become "--channel 100,104,108".
    std::vector<HANDLE> inherited{requestRead.get(), replyWrite.get(), section.get()};
    inherited.insert(inherited.end(), alsoInherited.begin(), alsoInherited.end());
    std::wstring command = L"\"" + program + L"\" " + mode + L" " + kChannelSwitch + L" ";
    for (size_t k = 0; k < inherited.size(); ++k)
        command += (k ? L"," : L"") + handleText(inherited[k]);
    // Added after the text is built: the child needs it as its standard handles, but it is not one
    // of the announced values.
    inherited.push_back(nul.get());
    for (HANDLE h : inherited)
        if (!makeInheritable(h, true))
            return child;
    const bool started = launch(program, command, inherited, nul.get(), child);
    // Only the child keeps its ends: once ours are closed, its death
    // breaks the pipes and every wait on it ends.
    makeInheritable(section.get(), false);
    requestRead.reset();
    replyWrite.reset();
    nul.reset();
    if (started)
        child.channel = std::make_unique<Channel>(std::move(replyRead), std::move(requestWrite), std::move(section));
    return child;
}

bool channelHandles(HANDLE *handles, int count)
{
    const wchar_t *p = std::wcsstr(GetCommandLineW(), kChannelSwitch);
    if (!p)
        return false;
    p += std::wcslen(kChannelSwitch);
    for (int k = 0; k < count; ++k) {
        wchar_t *end = nullptr;
        const unsigned long long v = std::wcstoull(p, &end, 10);
        // Zero is refused, and a comma must follow every value but the last one wanted. With count
        // 3, "100,104,108,112" succeeds and leaves 112 unread. On failure, earlier entries may
        // already be filled.
        if (end == p || v == 0 || (k + 1 < count && *end != L','))
            return false;
        handles[k] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(v));
        p = end + 1;
    }
    for (int k = 0; k < count; ++k)
        SetHandleInformation(handles[k], HANDLE_FLAG_INHERIT, 0);
    return true;
}

std::wstring ownFolder()
{
    HMODULE self = nullptr;
    // Looking up by the function's own address finds the right module even when this code sits in
    // a DLL; the unchanged count means there is nothing to release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownFolder), &self))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        // A result equal to the buffer size means the path was cut, so the buffer doubles, from
        // 260 to 520 and on, until the result is smaller.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return path;
}

}  // namespace wire
