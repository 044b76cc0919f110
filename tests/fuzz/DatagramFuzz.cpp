// The datagram reader: every field read is what the stored bytes say, bytes past the datagram
// read as 0, and no text runs past the datagram or over a NUL.
#include "FuzzSupport.h"

#include "net/TftpDatagram.h"

#include <cstring>
#include <string>

using namespace movaran::fuzz;

// Builds the datagram from the same Received the other targets use, then compares every reader
// against a plain reading of the stored bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Received in(data, size);
    const CTftpDatagram datagram(in.buffer.get(), in.received, in.truncated ? TRUE : FALSE);
    const std::string_view bytes = in.Bytes();
    const int length = in.stored;

    FUZZ_CHECK(datagram.GetLength() == length, "length " + std::to_string(datagram.GetLength()));
    FUZZ_CHECK((datagram.IsTruncated() != FALSE) == in.truncated, "truncation");

    // The reference reading: any offset outside [0, length) reads as 0, and the datagram's readers
    // must agree with it.
    const auto byteAt = [&](int offset) -> int {
        return offset >= 0 && offset < length ? static_cast<unsigned char>(bytes[offset]) : 0;
    };
    // Runs three offsets past each end, so negative offsets are covered, and so is a word at
    // length - 1, which gives the last byte shifted left with 0 below.
    for (int offset = -3; offset <= length + 3; ++offset) {
        const std::string at = " at " + std::to_string(offset);
        FUZZ_CHECK(datagram.GetByte(offset) == byteAt(offset), "byte" + at);
        FUZZ_CHECK(datagram.GetWord(offset) == (byteAt(offset) << 8 | byteAt(offset + 1)),
                   "word" + at);

        const std::string_view text = datagram.GetText(offset);
        // Outside the datagram the text must be empty. Inside it, it must be a view into the
        // stored bytes, not a copy.
        if (offset < 0 || offset >= length) {
            FUZZ_CHECK(text.empty(), "text past the datagram" + at);
            continue;
        }
        FUZZ_CHECK(text.data() == bytes.data() + offset, "text starts elsewhere" + at);
        FUZZ_CHECK(offset + static_cast<int>(text.size()) <= length, "text runs past the end" + at);
        FUZZ_CHECK(std::memchr(text.data(), 0, text.size()) == nullptr, "text holds a NUL" + at);
        const int end = offset + static_cast<int>(text.size());
        // The text ends either at the datagram's end or just before a NUL, so a text that stops
        // earlier fails here.
        FUZZ_CHECK(end == length || bytes[end] == '\0', "text stops before its NUL" + at);
    }
    // The named fields are checked against the generic readers at offsets 0, 2, 2 and 4, which the
    // loop has already verified.
    FUZZ_CHECK(datagram.GetOpcode() == datagram.GetWord(0), "opcode");
    FUZZ_CHECK(datagram.GetBlock() == datagram.GetWord(2), "block");
    FUZZ_CHECK(datagram.GetErrorCode() == datagram.GetWord(2), "error code");
    FUZZ_CHECK(datagram.GetErrorMessage() == datagram.GetText(4), "error message");
    return 0;
}
