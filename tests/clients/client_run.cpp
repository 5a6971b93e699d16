/*
 * Starts a program suspended inside a job, lets it run with scratch files as its standard handles,
 * and answers its message boxes until it exits or the deadline passes. Control goes from runClient
 * into runUntilExit, which polls for exit and for boxes in turn, then to endLeftovers, which
 * counts and ends what the job still holds. The output files are read last, when the writers have
 * been told to end and given time to go. The job handle and the client's process id tie the steps
 * together: the job finds descendants, the id picks out the client's own windows.
 */
#include "client_run.h"

#include <cstring>
#include <utility>

namespace clienttest {
namespace {

constexpr DWORD kPollMs = 20;

// Sole owner of a kernel handle, closed on destruction. Null is the one empty state, so the bool
// test works for each Windows call used here.
class Handle {
public:
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, while OpenProcess and CreateJobObjectA
    // return null; folding both into null lets callers test them alike.
    explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle()
    {
        if (h_)
            CloseHandle(h_);
    }
    Handle(Handle &&other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    // Swapping hands the old handle to the source object, whose destructor closes it;
    // self-assignment changes nothing.
    Handle &operator=(Handle &&other) noexcept
    {
        std::swap(h_, other.h_);
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_;
};

// A scratch file that the child inherits as one of its standard handles;
// it is gone as soon as the last handle to it closes.
Handle inheritableScratchFile()
{
    char folder[MAX_PATH];
    char path[MAX_PATH];
    // With 0 as the number, GetTempFileNameA picks an unused name and creates the file, which
    // CREATE_ALWAYS below then opens again.
    if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "clt", 0, path))
        return Handle();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return Handle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr));
}

bool writeFromStart(HANDLE file, const std::string &text)
{
    DWORD written = 0;
    if (!text.empty() &&
        (!WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) || written != text.size()))
        return false;
    // The child's inherited handle shares this file position, so without the rewind it would start
    // reading at the end of the text and see no input.
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

std::string readFromStart(HANDLE file)
{
    std::string text;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    return text;
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

// Returning TRUE moves EnumWindows on to the next window and FALSE stops it, so the first match
// wins. "#32770" is the system's class for dialogs, which message boxes use.
BOOL CALLBACK matchBoxOfProcess(HWND window, LPARAM param)
{
    auto *search = reinterpret_cast<BoxSearch *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[16];
    if (pid != search->pid || !IsWindowVisible(window) || !GetClassNameA(window, cls, sizeof cls) ||
        std::strcmp(cls, "#32770") != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// Only boxes of this client count: tests running side by side show boxes
// with the same titles.
HWND findMessageBox(DWORD pid)
{
    BoxSearch search{pid, nullptr};
    EnumWindows(matchBoxOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

MessageBoxSeen readMessageBox(HWND box)
{
    char title[1024] = "";
    char text[4096] = "";
    GetWindowTextA(box, title, sizeof title);
    // 0xFFFF is the control id of the text in a standard message box. Text beyond the buffer is
    // cut off.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return {title, text};
}

// Presses OK and waits for the box to go, so that it is never read twice.
void pressOk(HWND box, HANDLE process, DWORD deadline)
{
    // Posted rather than sent, so a client that doesn't handle its messages can't block the test
    // here; the loop below still watches the process and the deadline.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    while (IsWindow(box) && WaitForSingleObject(process, kPollMs) == WAIT_TIMEOUT &&
           GetTickCount() < deadline) {
    }
}

// The client and everything it starts, directly or not, share one job.
// Wine gives each console program started without a console a console
// host of its own, which ends with its last client; it is not counted.
int runningOtherThan(HANDLE job, DWORD clientPid)
{
    // The list ends in an array of one that the call fills beyond its end.
    alignas(JOBOBJECT_BASIC_PROCESS_ID_LIST) unsigned char
        buffer[sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 255 * sizeof(ULONG_PTR)] = {};
    auto *list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST *>(buffer);
    // The buffer has room for 256 ids: the one in the structure and 255 behind it.
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, buffer, sizeof buffer, nullptr))
        return 0;
    int running = 0;
    for (DWORD k = 0; k < list->NumberOfProcessIdsInList; ++k) {
        const DWORD pid = DWORD(list->ProcessIdList[k]);
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
        char image[MAX_PATH] = "";
        DWORD size = MAX_PATH;
        // A process that has ended can still be opened while someone holds a handle to it; a zero
        // wait that times out proves it is still running.
        if (pid == clientPid || !process || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT ||
            !QueryFullProcessImageNameA(process.get(), 0, image, &size))
            continue;
        const char *name = std::strrchr(image, '\\');
        running += _stricmp(name ? name + 1 : image, "conhost.exe") != 0;
    }
    return running;
}

// Ends whatever of the job outlived the client: how many processes of its
// own that was.
int endLeftovers(HANDLE job, DWORD clientPid)
{
    // Counted before the job is terminated, since afterwards there would be nothing left to count.
    const int left = runningOtherThan(job, clientPid);
    TerminateJobObject(job, 1);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    // Termination may still be under way when the call returns. Waiting up to 5 seconds, in steps
    // of 20 ms, lets the processes release their files before the caller reads or deletes them.
    for (int waited = 0; waited < 5000; waited += kPollMs) {
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) ||
            info.ActiveProcesses == 0)
            break;
        Sleep(kPollMs);
    }
    return left;
}

// Returns false only when the deadline passes; the process is then still running and the caller
// has to end it. The wait at the top of the loop doubles as the pause between box searches.
bool runUntilExit(HANDLE process, DWORD pid, HANDLE job, DWORD timeoutMs, std::vector<MessageBoxSeen> &boxes)
{
    const DWORD deadline = GetTickCount() + timeoutMs;
    while (WaitForSingleObject(process, kPollMs) == WAIT_TIMEOUT) {
        if (GetTickCount() >= deadline)
            return false;
        if (HWND box = findMessageBox(pid)) {
            boxes.push_back(readMessageBox(box));
            // Counted before OK is pressed, because the client may close its engine as soon as the
            // box is gone.
            boxes.back().liveDescendants = runningOtherThan(job, pid);
            pressOk(box, process, deadline);
        }
    }
    return true;
}

// The test's own environment with the launch's variables set on top.
std::string environmentBlock(const std::vector<std::pair<std::string, std::string>> &extra)
{
    std::string block;
    char *all = GetEnvironmentStringsA();
    for (const char *p = all; *p; p += std::strlen(p) + 1) {
        bool replaced = false;
        for (const auto &[name, value] : extra)
            replaced |= _strnicmp(p, (name + "=").c_str(), name.size() + 1) == 0;
        if (!replaced)
            block.append(p).push_back('\0');
    }
    FreeEnvironmentStringsA(all);
    for (const auto &[name, value] : extra)
        block.append(name + "=" + value).push_back('\0');
    // Each entry ends in a null character, and one more marks the end of the block.
    block.push_back('\0');
    return block;
}

}  // namespace

ClientRun runClient(const ClientLaunch &launch)
{
    ClientRun run;
    // Files instead of pipes: the client can write any amount without the test having to drain it
    // meanwhile.
    Handle in = inheritableScratchFile(), out = inheritableScratchFile(), err = inheritableScratchFile();
    if (!in || !out || !err || !writeFromStart(in.get(), launch.input))
        return run;

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    std::string commandLine = "\"" + launch.program + "\"";
    std::string environment = environmentBlock(launch.environment);
    Handle job(CreateJobObjectA(nullptr, nullptr));
    PROCESS_INFORMATION pi{};
    // Suspended until it is in the job, so that it can't start a child outside it. Handle
    // inheritance must be on for the three scratch files to reach the client. An empty folder
    // means the test's own current folder.
    if (!job || !CreateProcessA(launch.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_SUSPENDED, environment.data(),
                                launch.folder.empty() ? nullptr : launch.folder.c_str(), &si, &pi))
        return run;
    Handle process(pi.hProcess), thread(pi.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        TerminateProcess(process.get(), 1);
        return run;
    }
    ResumeThread(thread.get());
    run.started = true;

    run.finished = runUntilExit(process.get(), pi.dwProcessId, job.get(), launch.timeoutMs, run.boxes);
    if (!run.finished) {
        TerminateProcess(process.get(), 1);
        // Termination is asynchronous; without this wait the exit code could still read as "still
        // active".
        WaitForSingleObject(process.get(), INFINITE);
    }
    GetExitCodeProcess(process.get(), &run.exitCode);
    run.leftoverChildren = endLeftovers(job.get(), pi.dwProcessId);
    // Read only after the job has been ended: descendants may hold the same output handles, and
    // reading moves the file position they share.
    run.out = readFromStart(out.get());
    run.err = readFromStart(err.get());
    return run;
}

// Drops a CR only when an LF follows directly, so a lone CR stays: "a\r\r\nb" becomes "a\r\nb".
std::string withUnixLineEnds(const std::string &text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

}  // namespace clienttest
