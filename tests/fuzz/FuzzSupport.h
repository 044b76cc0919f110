#pragma once
// What the fuzz targets share: a check that ends the run with a finding, the framing of one
// received datagram, the application object the sockets need, and an owner that records what
// the sockets tell it.
#include "net/AttemptWatch.h"
#include "net/LoginOwner.h"
#include "net/SearchOwner.h"
#include "net/TftpProtocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A property that failed is a finding: libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition, what)                                                                \
    ((condition) ? (void)0 : movaran::fuzz::Fail(#condition, (what), __FILE__, __LINE__))

namespace movaran::fuzz {

[[noreturn]] void Fail(const char* condition, const std::string& what, const char* file, int line);

// A datagram as a receive leaves it: the first input byte says how the receive reported it
// (bit 0: the datagram was longer than the buffer, bit 1: the receive failed), the rest is
// the datagram. Only the bytes a receive stores are allocated, so that the sanitizer sees any
// read past them.
struct Received {
    Received(const std::uint8_t* data, std::size_t size);
    std::unique_ptr<BYTE[]> buffer; // the stored bytes, at most TFTP_RECEIVE_BUFFER_SIZE
    int received = 0;               // the receive's count, as the reader is given it
    bool truncated = false;         // as the reader is given it
    int stored = 0;                 // bytes the reader may see
    std::string_view Bytes() const {
        return {reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(stored)};
    }
};

// The text at offset of bytes, up to its NUL or the end; empty past the end.
std::string_view TextAt(std::string_view bytes, int offset);

// A QCoreApplication for the life of the process: the socket layer and the timers need one.
void EnsureApplication();

// Owns a login or a search. Forget begins an attempt; a report after its end is recorded in
// attempt.GetLateReports().
class RecordingOwner : public ILoginOwner, public ISearchOwner {
public:
    void ClearLog() override;
    void AppendText(LPCTSTR lpszText) override;
    void AppendLine(LPCTSTR lpszText) override;
    void AttemptEnded() override;
    void ShowFoundAddress(DWORD dwAddress) override;
    void StartUpload() override;
    BOOL AskOperator(LPCTSTR lpszLabel, CString& strAnswer) override;
    void ReportLogin(ELoginReport report, int) override;

    // Forgets what was recorded and begins an attempt; the operator's answer stays.
    void Forget();

    std::vector<std::string> texts; // each AppendText
    std::vector<std::string> lines; // each AppendLine
    std::vector<std::string> asked; // each prompt's label
    std::vector<DWORD> found;
    std::vector<ELoginReport> loginReports;
    int restores = 0; // each AttemptEnded
    CAttemptWatch attempt;
    int uploads = 0;
    int clears = 0;
    bool answers = true;
    std::string answer = "admin";
};

} // namespace movaran::fuzz
