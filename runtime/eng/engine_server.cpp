#include <exception>
#include <optional>
#include <string>

#include "engserve.h"
#include "parent_watch.h"
#include "protocol.h"
#include "runtime/lang/names.h"
#include "runtime/wire/channel.h"
#include "runtime/wire/child_process.h"
#include "value_codec.h"

namespace {

// A variable taken out of the workspace, in one step, while a put of the
// same name is decoded, so that the new value may be written into its
// storage: taken, it shares that storage with nothing the workspace
// holds.  It goes back unless released, so a put that fails (an exception
// included) leaves the variable as it was.
class TakenVariable {
public:
    TakenVariable(lang::Session &session, const std::string &name)
        : session_(session), name_(name), value_(session.takeVariable(name))
    {
    }
    ~TakenVariable()
    {
        if (value_)
            session_.putVariable(name_, std::move(*value_));
    }
    TakenVariable(const TakenVariable &) = delete;
    TakenVariable &operator=(const TakenVariable &) = delete;

    lang::Value *value() { return value_ ? &*value_ : nullptr; }
    // The put succeeded: the old value is replaced, not restored.
    void release() { value_.reset(); }

private:
    lang::Session &session_;
    const std::string &name_;
    std::optional<lang::Value> value_;
};

class Server {
public:
    Server(lang::Session &session, wire::Channel &channel) : session_(session), channel_(channel)
    {
        session_.setOutput([this](std::string_view text) {
            if (capturing_)
                printed_.append(text);
        });
    }
    // The session outlives the server: its output must not reach a server that has gone.
    ~Server()
    {
        session_.setOutput([](std::string_view) {});
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    int run()
    {
        if (!reply(eng::kReady, 0, [](wire::Sink &) { return true; }))
            return 1;
        uint32_t kind = 0;
        while (channel_.receive(kind)) {
            if (kind == eng::kQuit) {
                reply(eng::kQuitDone, 0, [](wire::Sink &) { return true; });
                return 0;
            }
            if (!serve(kind))
                return 1;
            if (session_.quitRequested())
                return session_.exitCode();
        }
        return 0;
    }

private:
    bool reply(uint32_t kind, uint64_t length, const std::function<bool(wire::Sink &)> &body)
    {
        return channel_.send(kind, length, body);
    }

    bool status(uint32_t kind, uint8_t value)
    {
        return reply(kind, 1, [&](wire::Sink &s) { return wire::writeValue(s, value); });
    }

    bool serve(uint32_t kind)
    {
        try {
            switch (kind) {
            case eng::kEval: return evaluate();
            case eng::kPut: return put();
            case eng::kGet: return get();
            default: return false;
            }
        } catch (const std::exception &) {
            // Out of memory while converting: the request fails, the engine lives on.
            capturing_ = false;
            if (!channel_.finishBody())
                return false;
            if (kind == eng::kEval)
                return evalDone(1, "Error: out of memory\n");
            return kind == eng::kGet ? status(eng::kGetDone, 0) : status(eng::kPutDone, 1);
        }
    }

    bool evaluate()
    {
        uint8_t capture = 0;
        std::string command;
        wire::Source &in = channel_.body();
        if (!wire::readValue(in, capture) || !wire::readText(in, command, eng::kMaxText))
            return false;
        printed_.clear();
        capturing_ = capture != 0;
        const uint8_t failed = session_.eval(command) ? 0 : 1;
        capturing_ = false;
        std::string text;
        text.swap(printed_);
        return evalDone(failed, text);
    }

    bool evalDone(uint8_t failed, std::string_view text)
    {
        return reply(eng::kEvalDone, 1 + wire::textSize(text), [&](wire::Sink &s) {
            return wire::writeValue(s, failed) && wire::writeText(s, text);
        });
    }

    bool put()
    {
        std::string name, error;
        wire::Source &in = channel_.body();
        // A name past any the rule allows is refused like any other bad
        // name: the rest of its message is skipped and the engine goes on.
        if (!wire::readText(in, name, eng::kMaxName) || !lang::isValidName(name))
            return channel_.finishBody() && status(eng::kPutDone, 1);
        TakenVariable old(session_, name);
        auto value = eng::decodeValue(in, error, old.value());
        if (!value)
            return channel_.finishBody() && status(eng::kPutDone, 1);
        old.release();
        session_.putVariable(name, std::move(*value));
        return status(eng::kPutDone, 0);
    }

    bool get()
    {
        std::string name;
        if (!wire::readText(channel_.body(), name, eng::kMaxName) || !lang::isValidName(name))
            return channel_.finishBody() && status(eng::kGetDone, 0);
        const auto value = session_.getVariable(name);
        const auto size = value ? eng::encodedSize(*value) : std::nullopt;
        const uint8_t found = size ? 1 : 0;
        return reply(eng::kGetDone, 1 + (size ? *size : 0), [&](wire::Sink &s) {
            return wire::writeValue(s, found) && (!found || eng::encodeValue(*value, s));
        });
    }

    lang::Session &session_;
    wire::Channel &channel_;
    bool capturing_ = false;
    std::string printed_;
};

}  // namespace

int runEngineServer(lang::Session &session)
{
    HANDLE h[3];
    if (!wire::channelHandles(h, 3))
        return 2;
    // Without the watch an engine still ends once its pipes break, as an
    // idle one always has.
    eng::endWithParent();
    wire::Channel channel{wire::UniqueHandle(h[0]), wire::UniqueHandle(h[1]), wire::UniqueHandle(h[2])};
    return Server(session, channel).run();
}
