// The engine library's operations: each one message and its reply.  A
// failed exchange means the engine is gone, and every later call on the
// handle fails at once; so does every call on a handle that is not live.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine_process.h"
#include "host/eng.h"
#include "live_engines.h"
#include "protocol.h"
#include "runtime/lang/names.h"
#include "runtime/wire/array_codec.h"

struct engine_tag {
    eng::EngineProcess process;
    char *output = nullptr;
    int outputSize = 0;
};

namespace {

bool connected(const Engine *e)
{
    return e->process.channel && !e->process.channel->broken();
}

bool alive(const Engine *e)
{
    return eng::isLiveEngine(e) && connected(e);
}

// Leaves the printed text in the caller's buffer, cut to fit, terminated.
void captureOutput(Engine *e, const std::string &text)
{
    if (!e->output || e->outputSize <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(e->outputSize - 1));
    std::memcpy(e->output, text.data(), n);
    e->output[n] = '\0';
}

bool sendText(wire::Channel &c, uint32_t kind, std::string_view text)
{
    return c.send(kind, wire::textSize(text), [&](wire::Sink &s) { return wire::writeText(s, text); });
}

bool awaitReply(wire::Channel &c, uint32_t expected)
{
    uint32_t kind = 0;
    if (!c.receive(kind))
        return false;
    if (kind != expected) {
        // Out of step with the engine: nothing later can be trusted.
        c.finishBody();
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

ENG_API Engine *engOpen(const char *startCommand)
{
    if (startCommand && *startCommand)
        return nullptr;
    auto engine = new (std::nothrow) engine_tag;
    if (!engine)
        return nullptr;
    engine->process = eng::startEngineProcess();
    if (!engine->process.channel) {
        delete engine;
        return nullptr;
    }
    eng::addLiveEngine(engine);
    return engine;
}

ENG_API int engClose(Engine *engine)
{
    if (!eng::removeLiveEngine(engine))
        return 1;
    const bool wasAlive = connected(engine);
    eng::stopEngineProcess(engine->process);
    delete engine;
    return wasAlive ? 0 : 1;
}

ENG_API int engEvalString(Engine *engine, const char *command)
{
    if (!alive(engine) || !command)
        return 1;
    if (engine->output && engine->outputSize > 0)
        engine->output[0] = '\0';
    wire::Channel &c = *engine->process.channel;
    const std::string_view text(command);
    const uint8_t capture = engine->output && engine->outputSize > 0 ? 1 : 0;
    const bool sent = c.send(eng::kEval, 1 + wire::textSize(text), [&](wire::Sink &s) {
        return wire::writeValue(s, capture) && wire::writeText(s, text);
    });
    uint8_t failed = 0;
    std::string printed;
    if (!sent || !awaitReply(c, eng::kEvalDone) || !wire::readValue(c.body(), failed) ||
        !wire::readText(c.body(), printed, eng::kMaxText))
        return 1;
    captureOutput(engine, printed);
    return 0;
}

ENG_API int engOutputBuffer(Engine *engine, char *buffer, int size)
{
    if (!eng::isLiveEngine(engine))
        return 1;
    const bool on = buffer && size > 0;
    engine->output = on ? buffer : nullptr;
    engine->outputSize = on ? size : 0;
    return 0;
}

ENG_API int engPutVariable(Engine *engine, const char *name, const tvArray_tag *value)
{
    // A name the engine would refuse is refused here, before anything is
    // sent: the engine need never read a name of any length.
    if (!alive(engine) || !name || !lang::isValidName(name) || !value)
        return 1;
    const auto size = wire::encodedSize(value);
    if (!size)
        return 1;
    wire::Channel &c = *engine->process.channel;
    const std::string_view key(name);
    const bool sent = c.send(eng::kPut, wire::textSize(key) + *size, [&](wire::Sink &s) {
        return wire::writeText(s, key) && wire::encodeArray(value, s);
    });
    uint8_t status = 1;
    if (!sent || !awaitReply(c, eng::kPutDone) || !wire::readValue(c.body(), status))
        return 1;
    return status == 0 ? 0 : 1;
}

ENG_API tvArray engGetVariable(Engine *engine, const char *name)
{
    if (!alive(engine) || !name || !lang::isValidName(name))
        return nullptr;
    wire::Channel &c = *engine->process.channel;
    uint8_t found = 0;
    if (!sendText(c, eng::kGet, name) || !awaitReply(c, eng::kGetDone) ||
        !wire::readValue(c.body(), found) || !found)
        return nullptr;
    std::string error;
    return wire::decodeArray(c.body(), error);
}

}  // extern "C"
