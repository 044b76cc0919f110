// The telnet filter of the login text, two ways, chosen by the input's first byte (bit 0).
//
// Raw (bit 0 clear): the rest is what a router sent. Without an IAC byte it is the text, as it
// is, with nothing to answer. Otherwise the text is never longer than what was sent, and the
// refusals are whole commands: WONT x only after the router's DO x, DONT x only after its WILL x,
// each at most once.
//
// Made (bit 0 set): the rest describes a telnet stream, which is built, and the filter must give
// back the text that went into it and refuse each option offered or asked for, once, in order.
// Every two bytes are one item, by the first byte's low three bits: 0-3 a text byte (the second),
// 4 an option command (the second's bits 0-1 the verb, bits 2-7 the option), 5 a two-byte command,
// 6 and 7 a subnegotiation whose payload is the second bytes of the next (second % 8) items.
//
// Either way the stream is also read in two parts, cut where the first byte's other bits say,
// and the result must not change.
#include "FuzzSupport.h"

#include "net/TelnetFilter.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

using namespace movaran::fuzz;

namespace {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240, kNop = 241;

struct Result {
    std::string text;
    std::string refusals;
    bool operator==(const Result&) const = default;
};

Result Filter(const std::string& stream, std::size_t cut) {
    CTelnetFilter filter;
    Result result;
    cut = std::min(cut, stream.size());
    filter.Take(stream.data(), static_cast<int>(cut), result.text, result.refusals);
    filter.Take(stream.data() + cut, static_cast<int>(stream.size() - cut), result.text,
                result.refusals);
    return result;
}

std::string Command(unsigned char verb, unsigned char option) {
    return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// A text byte as a telnet sender puts it on the wire.
void PutText(std::string& stream, unsigned char byte) {
    stream += static_cast<char>(byte);
    if (byte == kIac)
        stream += static_cast<char>(kIac);
    else if (byte == '\r')
        stream += '\0';
}

void CheckRaw(const std::string& stream, std::size_t cut) {
    const Result result = Filter(stream, cut);
    if (stream.find(static_cast<char>(kIac)) == std::string::npos) {
        FUZZ_CHECK(result.text == stream && result.refusals.empty(),
                   "text without IAC was changed or answered");
        return;
    }
    FUZZ_CHECK(result.text.size() <= stream.size(), "the text grew");
    FUZZ_CHECK(result.refusals.size() % 3 == 0, "a refusal is not a whole command");
    std::set<std::pair<unsigned char, unsigned char>> refused;
    for (std::size_t i = 0; i + 2 < result.refusals.size(); i += 3) {
        const auto verb = static_cast<unsigned char>(result.refusals[i + 1]);
        const auto option = static_cast<unsigned char>(result.refusals[i + 2]);
        FUZZ_CHECK(static_cast<unsigned char>(result.refusals[i]) == kIac &&
                       (verb == kWont || verb == kDont),
                   "a refusal that is not WONT or DONT");
        FUZZ_CHECK(refused.insert({verb, option}).second, "an option refused twice");
        const unsigned char asked = verb == kWont ? kDo : kWill;
        FUZZ_CHECK(stream.find(Command(asked, option).substr(1)) != std::string::npos,
                   "an option refused that the router never named");
    }
}

void CheckMade(const std::uint8_t* data, std::size_t size, std::size_t cutByte) {
    std::string stream = Command(kNop, 0).substr(0, 2); // telnet from the start
    std::string text;
    std::string refusals;
    std::set<std::pair<unsigned char, unsigned char>> refused;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned char kind = data[i] & 7;
        const unsigned char value = data[i + 1];
        if (kind <= 3) {
            PutText(stream, value);
            text += static_cast<char>(value);
        } else if (kind == 4) {
            const unsigned char verbs[] = {kWill, kWont, kDo, kDont};
            const unsigned char verb = verbs[value & 3];
            const unsigned char option = value >> 2;
            stream += Command(verb, option);
            const unsigned char answer = verb == kDo ? kWont : verb == kWill ? kDont : 0;
            if (answer != 0 && refused.insert({answer, option}).second)
                refusals += Command(answer, option);
        } else if (kind == 5) {
            stream += static_cast<char>(kIac);
            stream += static_cast<char>(kNop + value % 9); // NOP .. GA
        } else {
            // A payload of the items that follow, up to `value % 8` of them.
            stream += static_cast<char>(kIac);
            stream += static_cast<char>(kSb);
            for (int n = value % 8; n > 0 && i + 3 < size; --n) {
                i += 2;
                stream += static_cast<char>(data[i + 1]);
                if (data[i + 1] == kIac)
                    stream += static_cast<char>(kIac);
            }
            stream += static_cast<char>(kIac);
            stream += static_cast<char>(kSe);
        }
    }
    const std::size_t cut = cutByte * stream.size() / 127;
    const Result result = Filter(stream, cut);
    FUZZ_CHECK(result.text == text, "the text that went into the stream did not come out");
    FUZZ_CHECK(result.refusals == refusals, "the options were not each refused once, in order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t cutByte = data[0] >> 1;
    if ((data[0] & 1) == 0) {
        const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
        const std::size_t cut = cutByte * stream.size() / 127;
        CheckRaw(stream, cut);
        FUZZ_CHECK(Filter(stream, cut) == Filter(stream, stream.size()),
                   "cut in two, the stream read differently");
        return 0;
    }
    CheckMade(data + 1, size - 1, cutByte);
    return 0;
}
