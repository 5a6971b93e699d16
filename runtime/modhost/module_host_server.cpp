/*
 * Serves one host over a channel, answering one message at a time until it is told to quit, the
 * channel yields no further message, or a message cannot be read or answered. Server::run passes
 * each message to a handler, which reads the body, acts and sends its reply. During a call
 * ChannelSink shares that channel, so output and puts go out between the Call message and its
 * final answer. Results travel either encoded or as lent sections, and guardLentBlocks runs before
 * each step that may enter module code. A second thread watches the host's process.
 */
#include "module_host_server.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol.h"
#include "section_blocks.h"
#include "runtime/tek/tekhost.h"
#include "runtime/tv/tvhost.h"
#include "runtime/wire/array_codec.h"
#include "runtime/wire/array_format.h"
#include "runtime/wire/channel.h"
#include "runtime/wire/child_process.h"

namespace modhost {
namespace {

// The channel the fault handler reports on; set while the server runs.
std::atomic<wire::Channel *> faultChannel{nullptr};

// The module host outlives no host: when the host's process ends, so does
// this one, even in the middle of a call that would never return.
DWORD WINAPI endWithHost(void *hostProcess)
{
    // The thread does nothing but wait, so it still acts when the serving thread is stuck inside a
    // module. TerminateProcess runs no DLL detach code, which could itself hang in such a state.
    WaitForSingleObject(static_cast<HANDLE>(hostProcess), INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

// The body writer for messages of length 0; true tells send that the body is complete.
bool sendNothing(wire::Sink &) { return true; }

// Destroys its arrays at the end of the scope, on early returns too. Null entries, such as result
// slots a module left unset, are skipped. Copying one would destroy the same arrays twice.
struct OwnedArrays {
    std::vector<tvArray> arrays;
    ~OwnedArrays()
    {
        for (tvArray a : arrays)
            if (a) tvDestroyArray(a);
    }
};

class Server;

// What a running call reports, sent to the host as it happens.
class ChannelSink final : public tek::CallSink {
public:
    explicit ChannelSink(wire::Channel &channel) : channel_(channel) {}
    void print(std::string_view text) override { sendText(kPrint, text); }
    void warn(std::string_view message) override { sendText(kWarn, message); }
    bool putVariable(std::string_view workspace, std::string_view name, const tvArray_tag *value) override
    {
        // A null value or one without an encoded size is refused before anything is sent, so the
        // channel stays in step and the module just sees a failed put.
        const auto size = value ? wire::encodedSize(value) : std::nullopt;
        if (!size)
            return false;
        // The length goes ahead of the body, so it must equal what the writer below produces: both
        // texts with their framing, then the array.
        const uint64_t length = wire::textSize(workspace) + wire::textSize(name) + *size;
        if (!channel_.send(kPut, length, [&](wire::Sink &s) {
                return wire::writeText(s, workspace) && wire::writeText(s, name) && wire::encodeArray(value, s);
            }))
            return false;
        // The module waits here for the host's answer. Any message other than PutDone, or a stored
        // flag of 0, counts as not stored.
        uint32_t kind = 0;
        uint8_t stored = 0;
        return channel_.receive(kind) && kind == kPutDone && wire::readValue(channel_.body(), stored) && stored;
    }

private:
    void sendText(uint32_t kind, std::string_view text)
    {
        // A failed send is not reported to the module; call() finds out through broken() once the
        // module has returned.
        channel_.send(kind, wire::textSize(text), [&](wire::Sink &s) { return wire::writeText(s, text); });
    }

    wire::Channel &channel_;
};

class Server {
public:
    explicit Server(wire::Channel &channel) : channel_(channel) {}

    int run()
    {
        if (!channel_.send(kReady, 0, sendNothing))
            return 1;
        uint32_t kind = 0;
        // A receive that fails is taken as the host having gone, which is a normal end with status
        // 0.
        while (channel_.receive(kind)) {
            if (kind == kQuit) {
                guardLentBlocks();  // the modules' last code runs as the process ends
                channel_.send(kQuitDone, 0, sendNothing);
                return 0;
            }
            // After false the position in the message stream can't be relied on, so the server
            // ends instead of reading on.
            if (!serve(kind))
                return 1;
        }
        return 0;
    }

private:
    bool serve(uint32_t kind)
    {
        switch (kind) {
        case kLoad: return load();
        case kCall: return call();
        case kUnload: return unload();
        case kCounts: return counts();
        case kGiveBack: return givenBack();
        default: return false;
        }
    }

    bool load()
    {
        std::string path;
        if (!wire::readText(channel_.body(), path, kMaxText))
            return false;
        // Loading a library runs its start-up code, so the guard comes first.
        guardLentBlocks();
        auto module = std::make_unique<tek::Module>(path);
        // Stays 0 when loading fails. Ids count up from 1, so the host can tell the two replies
        // apart by the id alone.
        uint32_t id = 0;
        std::string error;
        if (module->loaded()) {
            id = nextId_++;
            modules_.emplace(id, std::move(module));
        } else {
            error = module->error();
        }
        return channel_.send(kLoaded, sizeof id + wire::textSize(error), [&](wire::Sink &s) {
            return wire::writeValue(s, id) && wire::writeText(s, error);
        });
    }

    bool unload()
    {
        uint32_t id = 0;
        if (!wire::readValue(channel_.body(), id))
            return false;
        // Unloading may run the module's clean-up code. An unknown id erases nothing and is
        // answered all the same.
        guardLentBlocks();
        modules_.erase(id);
        return channel_.send(kUnloaded, 0, sendNothing);
    }

    // Sections the host mapped and maps no longer; no answer.
    bool givenBack()
    {
        uint32_t count = 0;
        wire::Source &in = channel_.body();
        if (!wire::readValue(in, count) || count > kMaxArrays)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            uint64_t section = 0;
            if (!wire::readValue(in, section))
                return false;
            // A handle that matches no lent block is ignored.
            sectionBlockGivenBack(section);
        }
        return true;
    }

    bool counts()
    {
        const uint64_t arrays = tvLiveArrayCount(), blocks = tvLiveBlockCount(), lent = lentSectionCount();
        return channel_.send(kCountsDone, 3 * sizeof(uint64_t), [&](wire::Sink &s) {
            return wire::writeValue(s, arrays) && wire::writeValue(s, blocks) && wire::writeValue(s, lent);
        });
    }

    bool readArguments(OwnedArrays &args, std::string &error)
    {
        uint32_t count = 0;
        wire::Source &in = channel_.body();
        if (!wire::readValue(in, count) || count > kMaxArrays)
            return false;
        // With the room reserved, push_back cannot throw and lose an array just decoded.
        args.arrays.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
            tvArray a = wire::decodeArray(in, error);
            // The arrays decoded so far stay in args, whose owner destroys them.
            if (!a)
                return false;
            args.arrays.push_back(a);
        }
        return true;
    }

    bool call()
    {
        uint32_t id = 0;
        int32_t nlhs = 0;
        std::string name, error;
        OwnedArrays args;
        wire::Source &in = channel_.body();
        if (!wire::readValue(in, id) || !wire::readText(in, name, kMaxText) || !wire::readValue(in, nlhs))
            return false;
        const bool argumentsRead = readArguments(args, error);
        // The Call body must be finished before the module runs, because a put receives its
        // PutDone on this same channel. It is finished after a failed argument too, so that the
        // failure can be answered.
        if (!channel_.finishBody())
            return false;
        auto it = modules_.find(id);
        // Either failure ends only this call, and the server goes on. When both apply, the unread
        // arguments are the one reported.
        if (!argumentsRead || it == modules_.end())
            return failed(argumentsRead ? "the module is not loaded in its module host" : "the arguments could not be read: " + error);
        ChannelSink sink(channel_);
        // These are borrowed pointers; args keeps the arrays alive until this function returns.
        std::vector<const tvArray_tag *> argv(args.arrays.begin(), args.arrays.end());
        guardLentBlocks();
        // Even with nlhs 0 or less there is one result slot, so the host then gets a single slot,
        // which may be empty.
        tek::call(*it->second, name, nlhs, argv, sink, result_);
        if (channel_.broken())
            return false;
        if (result_.failed)
            return failed(result_.error);
        // Ownership moves out of result_, and the arrays are destroyed after the reply is sent. A
        // lent block outlasts its array, since its lent mark keeps it from reuse.
        OwnedArrays results;
        results.arrays.swap(result_.results);
        return returned(results.arrays);
    }

    // Returns whether the message was sent, not whether the call worked: true keeps the server
    // running.
    bool failed(const std::string &message)
    {
        return channel_.send(kFailed, wire::textSize(message),
                             [&](wire::Sink &s) { return wire::writeText(s, message); });
    }

    // Works in two passes: the first lends what it can and adds up the length, the second writes
    // exactly that many bytes.
    bool returned(const std::vector<tvArray> &results)
    {
        std::vector<LentArray> lent(results.size());
        uint64_t length = sizeof(uint32_t);
        for (size_t k = 0; k < results.size(); ++k) {
            tvArray a = results[k];
            if (a && lend(a, lent[k])) {
                // A real 1000 by 1000 double array holds 8,000,000 bytes but adds only 1 + 32 + 2
                // * 8 = 49 here. As the sole result it makes a body of 53 bytes with the slot
                // count.
                length += 1 + sizeof(LentArray) + 8 * uint64_t(lent[k].ndim);
                continue;
            }
            const auto size = a ? wire::encodedSize(a) : std::optional<uint64_t>(0);
            if (!size) {
                // The host will not hear of these sections, so they are taken back here. Slots
                // that were not lent hold zeros, which match no block.
                for (const LentArray &l : lent)
                    giveBackLent(l);
                return failed("a result is of a class that cannot leave its module host");
            }
            length += 1 + *size;
        }
        return channel_.send(kReturned, length, [&](wire::Sink &s) {
            if (!wire::writeValue(s, static_cast<uint32_t>(results.size())))
                return false;
            for (size_t k = 0; k < results.size(); ++k) {
                tvArray a = results[k];
                // A nonzero real handle marks a slot as lent, since lend fills the entry only on
                // success.
                const uint8_t contents = !a ? kEmptySlot : lent[k].real ? kLentSlot : kEncodedSlot;
                if (!wire::writeValue(s, contents))
                    return false;
                if (contents == kLentSlot &&
                    !(wire::writeValue(s, lent[k]) && s.write(a->get_dimensions(), 8 * size_t(lent[k].ndim))))
                    return false;
                if (contents == kEncodedSlot && !wire::encodeArray(a, s))
                    return false;
            }
            return true;
        });
    }

    // Lends the sections of a big full numeric, logical or char array;
    // false, lending nothing, for any other.
    static bool lend(const tvArray_tag *a, LentArray &out)
    {
        // Cells and structs hold pointers that mean nothing in another process. The 64-bit product
        // avoids overflow in a 32-bit build. At the limit, 512 by 256 doubles make exactly
        // 1,048,576 bytes and may be lent.
        if (tvIsSparse(a) || tvIsStruct(a) || tvIsCell(a) || tvGetNumberOfDimensions_730(a) > wire::kMaxDims ||
            tvGetNumberOfElements(a) * uint64_t(tvGetElementSize(a)) < kLendMinBytes)
            return false;
        const LentSection real = lendSectionBlock(tvGetData(a));
        const LentSection imag = tvIsComplex(a) ? lendSectionBlock(tvGetImagData(a)) : LentSection{};
        // Both parts are lent or neither is, and they must be equal in size because LentArray has
        // one bytes field for both. Handing back a zero section does nothing.
        if (!real.section || (tvIsComplex(a) && (!imag.section || imag.bytes != real.bytes))) {
            sectionBlockGivenBack(real.section);
            sectionBlockGivenBack(imag.section);
            return false;
        }
        out = {static_cast<uint8_t>(tvGetClassID(a)), static_cast<uint8_t>(tvIsComplex(a) ? 1 : 0),
               static_cast<uint16_t>(tvGetNumberOfDimensions_730(a)), 0, real.bytes, real.section, imag.section};
        return true;
    }

    static void giveBackLent(const LentArray &l)
    {
        sectionBlockGivenBack(l.real);
        sectionBlockGivenBack(l.imag);
    }

    wire::Channel &channel_;
    std::map<uint32_t, std::unique_ptr<tek::Module>> modules_;
    uint32_t nextId_ = 1;
    // Kept between calls; tek::call resets it at the start of each.
    tek::CallResult result_;
};

}  // namespace

void reportFaultToHost(const char *text, unsigned long size)
{
    // Null before the server starts and after it ends; a fault is then not reported here.
    if (wire::Channel *channel = faultChannel.load())
        channel->sendLastWords(kFault, text, static_cast<uint32_t>(size));
}

int runModuleHost()
{
    HANDLE h[4];
    if (!wire::channelHandles(h, 4))
        return 2;
    wire::Channel channel{wire::UniqueHandle(h[0]), wire::UniqueHandle(h[1]), wire::UniqueHandle(h[2])};
    // The size is reserved address space, not committed memory. Closing the handle leaves the
    // thread running, and if no thread could be made the server runs without the watch.
    if (HANDLE watch = CreateThread(nullptr, 64 * 1024, endWithHost, h[3], STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr))
        CloseHandle(watch);
    faultChannel.store(&channel);
    // Comes before any module is loaded, so that large arrays get section blocks; lend refuses
    // data held elsewhere.
    useSectionBlocks();
    // The temporary Server and its modules are gone when this statement ends, while faultChannel
    // is still set. The pointer is then cleared before the channel itself is destroyed.
    const int status = Server(channel).run();
    faultChannel.store(nullptr);
    return status;
}

}  // namespace modhost
