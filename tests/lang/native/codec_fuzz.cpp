// Bounded random testing of the values' decoder: encodings of values of
// every kind of storage, cut, flipped and overwritten at random, decoded
// for a fixed time, half of them into a value whose storage they may
// reuse.  Any crash or sanitizer report fails the run; a refusal is fine,
// and what decodes must encode again to the size it says.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime/eng/value_codec.h"
#include "runtime/lang/session.h"

namespace {

const char *const kSeeds[] = {
    "[1 2; 3 4]", "1 + 2i", "single([1.5 -2 3])", "int8([-128 127])", "uint64(2^60)", "logical([1 0 1])",
    "'text'", "zeros(2, 3, 2)", "[]", "zeros(0, 3)", "{1, 'a'; [1 2], {}}", "{{{7}}}",
    "struct('a', {1, 'x'}, 'b', 2)", "struct()", "struct('s', struct('t', {1, 2}))", "sparse([1 0; 0 2.5])",
    "sparse([1+1i 0; 0 2])", "sparse(3, 2)", "cell(2, 2)", "reshape(1:24, 2, 3, 4)"};

// Values the format should take apart: a word of all ones, sizes just past
// what a field holds, zero.
const uint64_t kWords[] = {0, 1, 2, 4, 5, 16, 33, 255, 0xFFFF, 0x10000, 0xFFFFFFFF, uint64_t(1) << 32,
                           uint64_t(1) << 62, ~uint64_t(0)};

std::vector<unsigned char> mutate(std::vector<unsigned char> b, std::mt19937 &rng)
{
    for (int n = 1 + rng() % 4; n > 0; --n) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 4) {
        case 0: b.resize(at); break;
        case 1:
            if (!b.empty()) b[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
            break;
        case 2: {
            const uint64_t w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
            const size_t width = size_t(1) << (rng() % 4);
            for (size_t k = 0; k < width && at + k < b.size(); ++k) b[at + k] = static_cast<unsigned char>(w >> (8 * k));
            break;
        }
        default: b.insert(b.begin() + static_cast<long>(at), static_cast<unsigned char>(rng())); break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::random_device{}();
    std::printf("codec_fuzz: %.0f s, seed %u\n", seconds, seed);
    std::fflush(stdout);
    // A claim of a large array may be honest and decode: it must stay quick.
    lang::setArrayByteLimit(uint64_t(1) << 20);
    lang::Session session;
    session.setOutput([](std::string_view) {});
    std::vector<std::vector<unsigned char>> encodings;
    std::vector<lang::Value> values;
    for (const char *expr : kSeeds) {
        if (!session.eval(std::string("v = ") + expr + ";")) {
            std::fprintf(stderr, "codec_fuzz: seed %s: %s\n", expr, session.lastError().c_str());
            return 2;
        }
        values.push_back(*session.getVariable("v"));
        wire::VectorSink sink;
        if (!eng::encodeValue(values.back(), sink)) return 2;
        encodings.push_back(sink.bytes);
    }
    std::mt19937 rng(seed);
    auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0, decoded = 0;
    while (std::chrono::steady_clock::now() < stop) {
        const auto bytes = mutate(encodings[rng() % encodings.size()], rng);
        lang::Value reusable = values[rng() % values.size()];
        reusable.makeUnique();
        wire::MemorySource in(bytes.data(), bytes.size());
        std::string error;
        std::optional<lang::Value> v;
        try {
            v = eng::decodeValue(in, error, rng() % 2 ? &reusable : nullptr);
        } catch (const std::exception &) {
            continue;  // the store ran out of the room it allows, as a real one may
        }
        ++runs;
        if (!v) continue;
        ++decoded;
        wire::VectorSink out;
        const auto size = eng::encodedSize(*v);
        if (!size || !eng::encodeValue(*v, out) || out.bytes.size() != *size) {
            std::fprintf(stderr, "codec_fuzz: a decoded value does not encode to its size\n");
            return 1;
        }
    }
    std::printf("codec_fuzz: %ld inputs, %ld decoded, no crash\n", runs, decoded);
    return 0;
}
