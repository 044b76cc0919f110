/*
 * Shared pieces of the fuzz targets: a failure report that aborts, a Received that turns fuzz
 * bytes into what a receive would have left in the buffer, a reference text reader, a one-time Qt
 * application, and a RecordingOwner that records what the code under test reports. RecordingOwner
 * records an ending report or a login report only when its CAttemptWatch's Take accepts it. Forget
 * must run before each input, so that it clears the records and begins a new attempt.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace movaran::fuzz {

void Fail(const char* condition, const std::string& what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s (%s)\n", file, line, condition, what.c_str());
    // It aborts rather than returning, so the fuzzer, or the replay main, stops at the first
    // failing input.
    std::abort();
}

// The first byte controls the receive: with bit 1 set the receive reports -1, and with bit 0 set a
// datagram that fills the buffer counts as truncated; the rest is the datagram. An input of 0x01
// followed by exactly TFTP_RECEIVE_BUFFER_SIZE bytes gives truncated true.
Received::Received(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t how = size > 0 ? data[0] : 0;
    const std::size_t length = size > 0 ? size - 1 : 0;
    const std::uint8_t* bytes = size > 0 ? data + 1 : data;
    const std::size_t kept = std::min<std::size_t>(length, TFTP_RECEIVE_BUFFER_SIZE);
    // At least one byte is allocated, so the buffer holds a valid pointer even for an empty
    // datagram.
    buffer.reset(new BYTE[std::max<std::size_t>(kept, 1)]);
    if (kept > 0)
        std::memcpy(buffer.get(), bytes, kept);
    // The receive reports a longer datagram only once it has filled the buffer.
    received = (how & 2) != 0 ? -1 : static_cast<int>(length);
    truncated = received > 0 &&
                (length > static_cast<std::size_t>(TFTP_RECEIVE_BUFFER_SIZE) ||
                 ((how & 1) != 0 && kept == static_cast<std::size_t>(TFTP_RECEIVE_BUFFER_SIZE)));
    // A failed or empty receive stores nothing; otherwise only the bytes that fit in the buffer
    // count.
    stored = received <= 0 ? 0 : static_cast<int>(kept);
}

std::string_view TextAt(std::string_view bytes, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size())
        return {};
    const std::string_view rest = bytes.substr(static_cast<std::size_t>(offset));
    // find gives npos when there is no NUL, and min turns that into the rest of the bytes.
    return rest.substr(0, std::min(rest.find('\0'), rest.size()));
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "movaran-fuzz";
    static char* argv[] = {name, nullptr};
    // Created on the first call only and never deleted. QCoreApplication keeps references to argc
    // and argv, which is why they have static storage.
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

void RecordingOwner::ClearLog() {
    ++clears;
}

void RecordingOwner::AppendText(LPCTSTR lpszText) {
    texts.emplace_back(lpszText);
}

void RecordingOwner::AppendLine(LPCTSTR lpszText) {
    lines.emplace_back(lpszText);
}

void RecordingOwner::AttemptEnded() {
    // The restore is counted only if Take accepts it; End then closes the attempt either way.
    if (attempt.Take())
        ++restores;
    attempt.End();
}

// The search's answer ends the search, as the hand-over to the upload ends the login.
void RecordingOwner::ShowFoundAddress(DWORD dwAddress) {
    if (attempt.Take())
        found.push_back(dwAddress);
    attempt.End();
}

void RecordingOwner::StartUpload() {
    if (attempt.Take())
        ++uploads;
    attempt.End();
}

// Unlike the three reports above, a login report does not end the attempt.
void RecordingOwner::ReportLogin(ELoginReport report, int) {
    if (attempt.Take())
        loginReports.push_back(report);
}

BOOL RecordingOwner::AskOperator(LPCTSTR lpszLabel, CString& strAnswer) {
    asked.emplace_back(lpszLabel);
    // With answers false the question is refused with FALSE, and strAnswer is left as it was.
    if (!answers)
        return FALSE;
    strAnswer = answer;
    return TRUE;
}

void RecordingOwner::Forget() {
    texts.clear();
    lines.clear();
    asked.clear();
    found.clear();
    loginReports.clear();
    restores = uploads = clears = 0;
    attempt = CAttemptWatch{};
    attempt.Begin();
}

} // namespace movaran::fuzz
