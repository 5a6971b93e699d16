/*
 * Runs modules in separate processes and makes each call look local. ModuleHosts keeps at most one
 * ModuleHost per architecture, which owns the child process and the channel to it. RemoteModule
 * asks for that host before each call and loads its module again when the host's serial shows a
 * new start. A call goes out as one request; reports are then served on the calling thread until
 * results, an error or a loss ends it. Large results stay in sections borrowed from the module
 * host, and sections no longer mapped here are handed back ahead of the next request. A lost call
 * discards the host.
 */
#include "module_host.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "borrowed_blocks.h"
#include "call_watch.h"
#include "protocol.h"
#include "runtime/tv/tvhost.h"
#include "runtime/wire/array_codec.h"
#include "runtime/wire/array_format.h"
#include "runtime/wire/child_process.h"

namespace modhost {
namespace {

// How long a module host may take to exit once its channel is closed, before it is killed.
constexpr DWORD kQuitGraceMs = 5000;
// How long a module host that broke its channel may take to be seen gone.
constexpr DWORD kEndGraceMs = 2000;

bool sendNothing(wire::Sink &) { return true; }

std::string narrow(const std::wstring &text)
{
    // With length -1 the count includes the terminating zero: "abc" gives 4, so the string gets 3
    // characters and the second call's zero lands on its own terminator. A count of 0 is a failure
    // and 1 an empty text; both return "".
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring folderOf(Arch arch)
{
    std::wstring own = wire::ownFolder();
    if (arch == ownArch() || own.empty()) return own;
    // ...\ARCH\bin\ -> ...\OTHER\bin\ .
    std::wstring path = own.substr(0, own.size() - 1);
    const auto bin = path.find_last_of(L"\\/");
    if (bin == std::wstring::npos) return {};
    const auto archFolder = path.find_last_of(L"\\/", bin - 1);
    if (archFolder == std::wstring::npos) return {};
    std::wstring other = path.substr(0, archFolder + 1) + (arch == Arch::I386 ? L"win32" : L"win64") +
                         path.substr(bin) + L"\\";
    return GetFileAttributesW((other + L"tarvek.exe").c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : other;
}

// The channel can break a moment before the process is gone, so this waits briefly for an exit
// code to exist. It is meant for a host already taken as lost.
std::string exitStatusText(HANDLE process)
{
    DWORD code = 0;
    if (WaitForSingleObject(process, kEndGraceMs) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code))
        return "its module host stopped answering";
    char text[64];
    // Large codes are usually system exception statuses, which are recognised in hex: an access
    // violation shows as 0xC0000005, while a plain exit code of 3 shows as 3.
    std::snprintf(text, sizeof text, code > 0xFFFF ? "its module host ended (exit status 0x%lX)"
                                                   : "its module host ended (exit status %lu)",
                  static_cast<unsigned long>(code));
    return text;
}

std::string secondsText(double seconds)
{
    // %g drops trailing zeros: 2.0 becomes "2" and 0.5 stays "0.5".
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

void destroy(tvArray a)
{
    if (a) tvDestroyArray(a);
}

}  // namespace

Arch ownArch() { return sizeof(void *) == 8 ? Arch::X86_64 : Arch::I386; }
Arch otherArch() { return ownArch() == Arch::I386 ? Arch::X86_64 : Arch::I386; }
const char *moduleSuffix(Arch arch) { return arch == Arch::I386 ? ".tekw32" : ".tekw64"; }
const char *archName(Arch arch) { return arch == Arch::I386 ? "32-bit" : "64-bit"; }
std::string programFolder(Arch arch) { return narrow(folderOf(arch)); }

// One module-host process and its channel.
class ModuleHost {
public:
    ModuleHost(wire::ChildProcess child, uint64_t serial) : child_(std::move(child)), serial_(serial) {}

    // Ends the process in order: ask it to quit, wait for one reply, close the channel, then allow
    // the grace time before killing it. The object does not go until the process has.
    ~ModuleHost()
    {
        // From here on, arrays that outlive this host still unmap their views, but their sections
        // are no longer listed for a process that is ending.
        forgetLender(lender_);
        wire::Channel &c = *child_.channel;
        // Sent directly and not through request(), as there is nothing left to give back.
        if (!c.broken() && c.send(kQuit, 0, sendNothing)) {
            uint32_t kind = 0;
            c.receive(kind);
        }
        child_.channel.reset();
        if (WaitForSingleObject(child_.process.get(), kQuitGraceMs) != WAIT_OBJECT_0) {
            TerminateProcess(child_.process.get(), 1);
            WaitForSingleObject(child_.process.get(), INFINITE);
        }
    }
    ModuleHost(const ModuleHost &) = delete;
    ModuleHost &operator=(const ModuleHost &) = delete;

    // Returns a host only after it has reported kReady; until then no request may be sent. On
    // failure the child, if there is one, is killed and `error` is set.
    static std::unique_ptr<ModuleHost> start(Arch arch, uint64_t serial, std::string &error)
    {
        const std::wstring folder = folderOf(arch);
        if (folder.empty()) {
            error = std::string("there is no ") + archName(arch) + " host program to serve it";
            return nullptr;
        }
        // The module host watches this process and ends with it.
        HANDLE self = nullptr;
        // GetCurrentProcess() returns a pseudo handle that would mean the child itself if used
        // there, so a real, inheritable one is made. SYNCHRONIZE lets the child wait on this
        // process and do nothing else to it.
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                             TRUE, 0)) {
            error = "the module host could not be started";
            return nullptr;
        }
        wire::UniqueHandle ownProcess(self);
        wire::ChildProcess child = wire::startChild(folder + L"tarvek.exe", kModuleHostSwitch, {self});
        uint32_t kind = 0;
        if (!child.channel || !child.channel->receive(kind) || kind != kReady) {
            if (child.process) TerminateProcess(child.process.get(), 1);
            error = std::string("the ") + archName(arch) + " module host could not be started";
            return nullptr;
        }
        return std::make_unique<ModuleHost>(std::move(child), serial);
    }

    uint64_t serial() const { return serial_; }
    unsigned long processId() const { return child_.id; }
    bool usable() const { return !child_.channel->broken(); }

    // The module's id in this module host, or 0 with the reason.
    uint32_t load(const std::string &path, std::string &error)
    {
        wire::Channel &c = *child_.channel;
        uint32_t kind = 0, id = 0;
        // The reply holds the id first and the reason after it, so the reads must keep this order.
        // Any step that fails is reported as no answer.
        if (!request(kLoad, wire::textSize(path), [&](wire::Sink &s) { return wire::writeText(s, path); }) ||
            !c.receive(kind) || kind != kLoaded || !wire::readValue(c.body(), id) ||
            !wire::readText(c.body(), error, kMaxText)) {
            error = "its module host did not answer";
            return 0;
        }
        return id;
    }

    void unload(uint32_t id)
    {
        wire::Channel &c = *child_.channel;
        uint32_t kind = 0;
        if (request(kUnload, sizeof id, [&](wire::Sink &s) { return wire::writeValue(s, id); }))
            c.receive(kind);
    }

    bool liveCounts(uint64_t &arrays, uint64_t &blocks, uint64_t &lentSections)
    {
        wire::Channel &c = *child_.channel;
        uint32_t kind = 0;
        return request(kCounts, 0, sendNothing) && c.receive(kind) && kind == kCountsDone &&
               wire::readValue(c.body(), arrays) && wire::readValue(c.body(), blocks) &&
               wire::readValue(c.body(), lentSections);
    }

    // False when the module host did not survive the call; `lost` says why.
    bool call(uint32_t id, const std::string &name, int nlhs, const std::vector<const tvArray_tag *> &args,
              tek::CallSink &sink, tek::CallResult &result, double limitSeconds, std::string &lost)
    {
        // The channel is told the body's length before the body is written, so this sum must match
        // the writer below item by item: id, name, nlhs, argument count, then each encoded array.
        // Change both together.
        uint64_t length = sizeof id + wire::textSize(name) + sizeof(int32_t) + sizeof(uint32_t);
        for (const tvArray_tag *a : args) {
            const auto size = wire::encodedSize(a);
            if (!size) {
                // Nothing has been sent yet, so the module host is unharmed: the call fails but
                // returns true, which keeps the host running.
                result.failed = true;
                result.error = "an argument of this class cannot be passed to a module out of process";
                return true;
            }
            length += *size;
        }
        // Set before sending, so that the limit and Ctrl-C also cover a module host that stops
        // reading its arguments. It stays until the function returns, because whyLost asks it for
        // the ending.
        WatchedCall watch(child_.process.get(), limitSeconds);
        const bool sent = request(kCall, length, [&](wire::Sink &s) {
            if (!wire::writeValue(s, id) || !wire::writeText(s, name) || !wire::writeValue(s, int32_t(nlhs)) ||
                !wire::writeValue(s, static_cast<uint32_t>(args.size())))
                return false;
            for (const tvArray_tag *a : args)
                if (!wire::encodeArray(a, s)) return false;
            return true;
        });
        bool done = false;
        std::string fault;
        // Each pass handles one message. `done` means the call finished, with results or with the
        // module's own error; leaving the loop without it means the host is lost.
        while (sent && !done && serveReport(nlhs, sink, result, done, fault)) {}
        if (done) return true;
        result.failed = true;
        result.results.clear();
        lost = whyLost(watch, limitSeconds, fault);
        return false;
    }

private:
    // Sends a request, after the sections the host no longer maps.
    bool request(uint32_t kind, uint64_t length, const std::function<bool(wire::Sink &)> &body)
    {
        wire::Channel &c = *child_.channel;
        const std::vector<uint64_t> sections = takeGivenBack(lender_);
        // One message names at most kMaxArrays sections, so a longer list goes out in several.
        // Three sections make a body of 4 + 3 * 8 = 28 bytes. No reply is read for these, so the
        // next message received belongs to the request itself.
        for (size_t at = 0; at < sections.size(); at += kMaxArrays) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kMaxArrays, sections.size() - at));
            if (!c.send(kGiveBack, sizeof n + 8 * uint64_t(n), [&](wire::Sink &s) {
                    return wire::writeValue(s, n) && s.write(sections.data() + at, 8 * size_t(n));
                }))
                return false;
        }
        return c.send(kind, length, body);
    }

    // One message of a running call; false when the channel broke or the
    // module host reported its fault.
    bool serveReport(int nlhs, tek::CallSink &sink, tek::CallResult &result, bool &done, std::string &fault)
    {
        wire::Channel &c = *child_.channel;
        wire::Source &in = c.body();
        uint32_t kind = 0;
        std::string text;
        if (!c.receive(kind)) return false;
        switch (kind) {
        case kPrint:
            if (!wire::readText(in, text, kMaxText)) return false;
            sink.print(text);
            return true;
        case kWarn:
            if (!wire::readText(in, text, kMaxText)) return false;
            sink.warn(text);
            return true;
        case kPut: return put(sink);
        // Results that cannot be read leave `done` false and return false, which makes the call a
        // lost one.
        case kReturned: return done = takeResults(nlhs, result);
        // An error raised by the module is a normal end of the call: the process lives on and
        // keeps its modules.
        case kFailed:
            if (!wire::readText(in, result.error, kMaxText)) return false;
            result.failed = true;
            result.results.clear();
            return done = true;
        case kFault:
            // The text is kept for whyLost, which prefers it to the exit status. It may stay empty
            // if it cannot be read.
            wire::readText(in, fault, wire::Channel::kLastWordsBytes);
            return false;
        default: return false;
        }
    }

    // Stores a variable for the running module, and is the one report here that is answered. A
    // value that cannot be decoded or stored is answered with 0 and does not by itself end the
    // call.
    bool put(tek::CallSink &sink)
    {
        wire::Channel &c = *child_.channel;
        wire::Source &in = c.body();
        std::string workspace, name, error;
        if (!wire::readText(in, workspace, kMaxText) || !wire::readText(in, name, kMaxText)) return false;
        tvArray value = wire::decodeArray(in, error);
        const uint8_t stored = value && sink.putVariable(workspace, name, value) ? 1 : 0;
        // The array is destroyed whatever the sink answered, so a sink must not hold on to the
        // pointer.
        destroy(value);
        return c.finishBody() && c.send(kPutDone, 1, [&](wire::Sink &s) { return wire::writeValue(s, stored); });
    }

    bool takeResults(int nlhs, tek::CallResult &result)
    {
        wire::Source &in = child_.channel->body();
        uint32_t count = 0;
        if (!wire::readValue(in, count) || count > kMaxArrays) return false;
        result.failed = false;
        result.error.clear();
        std::vector<tvArray> &slots = result.results;
        // There is a slot even for nlhs 0, and slots the module did not fill stay null. With nlhs
        // 1 and a count of 3, the first array is kept; the other two must still be read to get
        // past them, and are then destroyed.
        slots.assign(static_cast<size_t>(std::max(nlhs, 1)), nullptr);
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t contents = 0;
            std::string error;
            tvArray a = nullptr;
            if (!wire::readValue(in, contents) ||
                (contents == kEncodedSlot && !(a = wire::decodeArray(in, error))) ||
                (contents == kLentSlot && !(a = takeLent(in))) || contents > kLentSlot) {
                // The vector holds bare pointers and the caller merely clears it, so the arrays
                // already taken are destroyed and nulled here.
                for (tvArray &taken : slots) destroy(std::exchange(taken, nullptr));
                return false;
            }
            if (k < slots.size()) slots[k] = a;
            else destroy(a);
        }
        return true;
    }

    // An array over the sections a result's data stay in.
    tvArray takeLent(wire::Source &in)
    {
        LentArray lent{};
        // Checked before anything is mapped: ndim bounds the read into `dims`, and an imaginary
        // section must be named exactly when the array is complex.
        if (!wire::readValue(in, lent) || lent.ndim < 2 || lent.ndim > wire::kMaxDims || lent.reserved ||
            lent.complex > 1 || (lent.complex == 0) != (lent.imag == 0))
            return nullptr;
        uint64_t dims[wire::kMaxDims];
        bool read = in.read(dims, 8 * size_t(lent.ndim));
        // Every section named goes back, mapped or not, whatever comes of the array.
        void *real = borrowSection(child_.process.get(), lender_, lent.real, lent.bytes);
        void *imag = lent.complex ? borrowSection(child_.process.get(), lender_, lent.imag, lent.bytes) : nullptr;
        if (!read || !real || (lent.complex && !imag)) {
            // A part that failed to map was already listed by borrowSection; releasing the other
            // part lists that one too.
            for (void *view : {real, imag})
                if (view) releaseBorrowed(view);
            return nullptr;
        }
        // The array takes over the views and calls releaseBorrowed for them when it goes, which
        // queues their sections for a later request.
        return tvCreateNumericArrayOver_730(lent.ndim, dims, static_cast<tvClassID>(lent.classId), real, imag,
                                            static_cast<size_t>(lent.bytes), releaseBorrowed);
    }

    // The watch is asked first: ending a call from outside kills the process with exit code 1,
    // which would otherwise read as a crash.
    std::string whyLost(const WatchedCall &watch, double limitSeconds, const std::string &fault)
    {
        switch (watch.ending()) {
        case CallEnding::Limit: return "ran past its time limit of " + secondsText(limitSeconds) + " s";
        case CallEnding::Interrupt: return "was interrupted";
        case CallEnding::None: break;
        }
        std::string status = exitStatusText(child_.process.get());
        return "crashed: " + (fault.empty() ? status : fault);
    }

    wire::ChildProcess child_;
    uint64_t serial_;
    // A new identity for each process: section numbers mean something only in the process that
    // lent them, so they must never reach its successor.
    uint64_t lender_ = newLender();
};

// Defined here because destroying the unique_ptrs needs the complete ModuleHost, which the header
// only declares.
ModuleHosts::ModuleHosts() = default;
ModuleHosts::~ModuleHosts() = default;

// A host with a broken channel is ended before its replacement starts. Every attempt takes a new
// serial, even a failed one, so serials begin at 1 and do not repeat; a hostStart_ of 0 matches no
// host.
ModuleHost *ModuleHosts::host(Arch arch, std::string &error)
{
    std::unique_ptr<ModuleHost> &h = hosts_[arch == Arch::I386 ? 0 : 1];
    if (h && !h->usable()) h.reset();
    if (!h) h = ModuleHost::start(arch, ++starts_, error);
    return h.get();
}

unsigned long ModuleHosts::processId(Arch arch) const
{
    const auto &h = hosts_[arch == Arch::I386 ? 0 : 1];
    return h ? h->processId() : 0;
}

// Asks a module host that is already there and never starts one.
bool ModuleHosts::liveCounts(Arch arch, uint64_t &arrays, uint64_t &blocks, uint64_t *lentSections)
{
    const auto &h = hosts_[arch == Arch::I386 ? 0 : 1];
    uint64_t lent = 0;
    if (!h || !h->liveCounts(arrays, blocks, lent)) return false;
    if (lentSections) *lentSections = lent;
    return true;
}

void ModuleHosts::discard(Arch arch) { hosts_[arch == Arch::I386 ? 0 : 1].reset(); }

RemoteModule::RemoteModule(ModuleHosts &hosts, Arch arch, std::string path)
    : hosts_(hosts), arch_(arch), path_(std::move(path))
{
    load(error_);
}

// Uses hosts_, so the ModuleHosts must outlive its modules.
RemoteModule::~RemoteModule()
{
    std::string ignored;
    // Without this check, host() would start a process just to unload from it.
    if (!id_ || hosts_.processId(arch_) == 0) return;
    ModuleHost *host = hosts_.host(arch_, ignored);
    // An id counts only in the start that gave it; in a later one the same number could be another
    // module.
    if (host && host->serial() == hostStart_) host->unload(id_);
}

bool RemoteModule::load(std::string &error)
{
    ModuleHost *host = hosts_.host(arch_, error);
    id_ = host ? host->load(path_, error) : 0;
    hostStart_ = host ? host->serial() : 0;
    return id_ != 0;
}

void RemoteModule::call(const std::string &name, int nlhs, const std::vector<const tvArray_tag *> &args,
                        tek::CallSink &sink, tek::CallResult &result, double limitSeconds)
{
    result.failed = false;
    result.error.clear();
    result.results.clear();
    std::string error;
    ModuleHost *host = hosts_.host(arch_, error);
    // A fresh module host has not loaded the module yet.
    if (host && host->serial() != hostStart_ && !load(error)) host = nullptr;
    if (!host) {
        result.failed = true;
        result.error = "Cannot load the module '" + path_ + "': " + error;
        return;
    }
    std::string lost;
    // False means the process did not survive. Its id is dropped with it, so loaded() is false
    // until a later call loads the module into the next host.
    if (host->call(id_, name, nlhs, args, sink, result, limitSeconds, lost)) return;
    hosts_.discard(arch_);
    id_ = 0;
    // ModuleHost::call has already set `failed`. For a module function f the text could read "f
    // ran past its time limit of 0.5 s; its module host was restarted".
    result.error = name + " " + lost + "; its module host was restarted";
}

}  // namespace modhost
