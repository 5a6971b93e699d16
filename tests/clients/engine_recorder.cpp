// engine_recorder - takes the host program's place beside a client's copy
// of libeng: it starts the real engine, passes every request and reply
// through unchanged and notes each request in a transcript, with the text
// the engine printed where the client captures it, so that a test sees
// exactly what the engine received and answered.  Settings come from the
// environment the client passes on:
//   TARVEK_RECORDER_ENGINE      the real host program
//   TARVEK_RECORDER_TRANSCRIPT  the transcript file, appended to
//   TARVEK_RECORDER_SETUP       commands the engine runs before the client's first
//   TARVEK_RECORDER_BEFORE_GET  commands the engine runs before each variable fetch
//   TARVEK_RECORDER_FINISH      commands the engine runs once the client closes it
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/eng/protocol.h"
#include "runtime/wire/array_codec.h"
#include "runtime/wire/channel.h"
#include "runtime/wire/child_process.h"
#include "transcript.h"

namespace {

using clienttest::framedEntry;
using wire::UniqueHandle;

constexpr DWORD kEngineEndMs = 10000;

std::string setting(const char *name)
{
    char value[32768];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

struct Message {
    uint32_t kind = 0;
    std::vector<unsigned char> body;
};

bool receiveWhole(wire::Channel &channel, Message &m)
{
    if (!channel.receive(m.kind))
        return false;
    m.body.resize(channel.body().remaining());
    return m.body.empty() || channel.body().read(m.body.data(), m.body.size());
}

bool forward(wire::Channel &channel, const Message &m)
{
    return channel.send(m.kind, m.body.size(), [&](wire::Sink &sink) {
        return m.body.empty() || sink.write(m.body.data(), m.body.size());
    });
}

std::string describe(const Message &m)
{
    wire::MemorySource in(m.body.data(), m.body.size());
    std::string text, error;
    uint8_t capture = 0;
    switch (m.kind) {
    case eng::kEval:
        return wire::readValue(in, capture) && wire::readText(in, text, eng::kMaxText)
                   ? clienttest::evalEntry(text)
                   : "eval undecodable";
    case eng::kPut: {
        if (!wire::readText(in, text, eng::kMaxName))
            return "put undecodable";
        tvArray value = wire::decodeArray(in, error);
        std::string entry = clienttest::putEntry(text, value);
        if (value)
            tvDestroyArray(value);
        return entry;
    }
    case eng::kGet:
        return wire::readText(in, text, eng::kMaxName) ? clienttest::getEntry(text) : "get undecodable";
    case eng::kQuit: return "quit";
    default: return "kind " + std::to_string(m.kind);
    }
}

bool capturesOutput(const Message &request)
{
    return request.kind == eng::kEval && !request.body.empty() && request.body[0] != 0;
}

// The text the engine printed for a captured evaluation.
std::string describeReply(const Message &m)
{
    wire::MemorySource in(m.body.data(), m.body.size());
    uint8_t failed = 0;
    std::string text;
    return wire::readValue(in, failed) && wire::readText(in, text, eng::kMaxText)
               ? clienttest::printedEntry(text)
               : "printed undecodable";
}

class Transcript {
public:
    explicit Transcript(const std::string &path)
        : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "ab")) {}
    ~Transcript()
    {
        if (file_)
            std::fclose(file_);
    }
    Transcript(const Transcript &) = delete;
    Transcript &operator=(const Transcript &) = delete;

    // Written at once, so that a run that is killed still shows its requests.
    void note(const std::string &entry)
    {
        if (!file_)
            return;
        const std::string framed = framedEntry(entry);
        std::fwrite(framed.data(), 1, framed.size(), file_);
        std::fflush(file_);
    }

private:
    FILE *file_;
};

// The real engine, started as a client's libeng starts it.
wire::ChildProcess startEngine(const std::string &program)
{
    if (program.empty())
        return {};
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, program.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, program.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.pop_back();  // the terminator
    return wire::startChild(wide, L"--engine");
}

// Runs commands of the test's own in the engine, their output dropped.
bool runQuietly(wire::Channel &engine, const std::string &commands)
{
    if (commands.empty())
        return true;
    const uint8_t capture = 0;
    Message reply;
    return engine.send(eng::kEval, 1 + wire::textSize(commands),
                       [&](wire::Sink &s) {
                           return wire::writeValue(s, capture) && wire::writeText(s, commands);
                       }) &&
           receiveWhole(engine, reply);
}

int relay(wire::Channel &client, wire::ChildProcess &engine, Transcript &transcript)
{
    Message m;
    if (!receiveWhole(*engine.channel, m) || m.kind != eng::kReady ||
        !runQuietly(*engine.channel, setting("TARVEK_RECORDER_SETUP")) || !forward(client, m))
        return 1;
    while (receiveWhole(client, m)) {
        transcript.note(describe(m));
        const bool captured = capturesOutput(m);
        if (m.kind == eng::kGet && !runQuietly(*engine.channel, setting("TARVEK_RECORDER_BEFORE_GET")))
            return 1;
        if (m.kind == eng::kQuit && !runQuietly(*engine.channel, setting("TARVEK_RECORDER_FINISH")))
            return 1;
        if (!forward(*engine.channel, m) || !receiveWhole(*engine.channel, m) || !forward(client, m))
            return 1;
        if (captured)
            transcript.note(describeReply(m));
        if (m.kind == eng::kQuitDone)
            return 0;
    }
    return 1;
}

void endEngine(wire::ChildProcess &engine)
{
    engine.channel.reset();
    if (engine.process && WaitForSingleObject(engine.process.get(), kEngineEndMs) != WAIT_OBJECT_0)
        TerminateProcess(engine.process.get(), 1);
}

}  // namespace

int main()
{
    HANDLE h[3];
    if (!wire::channelHandles(h, 3))
        return 2;
    wire::Channel client{UniqueHandle(h[0]), UniqueHandle(h[1]), UniqueHandle(h[2])};
    wire::ChildProcess engine = startEngine(setting("TARVEK_RECORDER_ENGINE"));
    if (!engine.channel)
        return 1;
    Transcript transcript(setting("TARVEK_RECORDER_TRANSCRIPT"));
    const int code = relay(client, engine, transcript);
    endEngine(engine);
    return code;
}
