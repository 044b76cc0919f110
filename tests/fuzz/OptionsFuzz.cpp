// The option walk of an OACK: the options found, and their values, are what the bytes say,
// walked as a plain reading of the name-value pairs would walk them; and a value reads as the
// C library reads a decimal number, held to the 32-bit range.
#include "FuzzSupport.h"

#include "net/TftpOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

using namespace movaran::fuzz;

namespace {

int ReadAsTheLibraryDoes(std::string_view value) {
    const std::string text(value);
    errno = 0;
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

CTftpOptions WalkAsWritten(std::string_view datagram) {
    CTftpOptions options;
    const int end = static_cast<int>(datagram.size()) - 2;
    for (int name = 0; name < end;) {
        const std::string_view nameText = TextAt(datagram, 2 + name);
        const int value = name + static_cast<int>(nameText.size()) + 1;
        if (value >= end)
            break;
        const std::string_view valueText = TextAt(datagram, 2 + value);
        if (nameText.empty() && valueText.empty())
            break;
        if (nameText == "blksize") {
            options.m_bBlockSize = TRUE;
            options.m_nBlockSize = ReadAsTheLibraryDoes(valueText);
        } else if (nameText == "timeout") {
            options.m_bTimeout = TRUE;
            options.m_nTimeout = ReadAsTheLibraryDoes(valueText);
        }
        name = value + static_cast<int>(valueText.size()) + 1;
    }
    return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Received in(data, size);
    const CTftpDatagram oack(in.buffer.get(), in.received, in.truncated ? TRUE : FALSE);
    const CTftpOptions read = ReadOptions(oack);
    const CTftpOptions expected = WalkAsWritten(in.Bytes());

    FUZZ_CHECK(read.m_bBlockSize == expected.m_bBlockSize, "whether blksize was given");
    FUZZ_CHECK(read.m_nBlockSize == expected.m_nBlockSize,
               "blksize " + std::to_string(read.m_nBlockSize) + " instead of " +
                   std::to_string(expected.m_nBlockSize));
    FUZZ_CHECK(read.m_bTimeout == expected.m_bTimeout, "whether timeout was given");
    FUZZ_CHECK(read.m_nTimeout == expected.m_nTimeout,
               "timeout " + std::to_string(read.m_nTimeout) + " instead of " +
                   std::to_string(expected.m_nTimeout));

    // Any text the walk could hand over: the input up to its first NUL.
    const std::string_view value =
        TextAt(std::string_view(reinterpret_cast<const char*>(data), size), 0);
    FUZZ_CHECK(ReadOptionValue(value) == ReadAsTheLibraryDoes(value),
               "value \"" + std::string(value) + "\"");
    return 0;
}
