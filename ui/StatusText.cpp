/*
 * Turns each step of a search, login or upload into a CStatusMessage, whose bWarning flags
 * failures and the test image. Helpers in the unnamed namespace build the pieces: label trimming,
 * counts in words, TFTP error names and the block progress line. Addresses arrive in host order
 * and are written by DottedAddress. A report value outside a switch's cases yields an empty,
 * non-warning message.
 */
#include "ui/StatusText.h"

#include "platform/WinSock.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace {

// Only the first 12 characters of the hash are shown; substr takes the whole string when it is
// shorter.
constexpr std::size_t SHOWN_HASH_DIGITS = 12;

CStatusMessage Warning(const CString& text) {
    return {text, TRUE};
}

CStatusMessage Info(const CString& text) {
    return {text, FALSE};
}

// The label without the colon it ends with: "User ID :" reads "User ID".
CString LabelWords(LPCTSTR lpszLabel) {
    CString words = lpszLabel ? lpszLabel : "";
    // Trailing colons and spaces go together, repeatedly: "User ID :" becomes "User ID", and a
    // label of only ":" becomes empty.
    while (!words.empty() && (words.back() == ':' || words.back() == ' '))
        words.pop_back();
    return words;
}

CString TimesWords(UINT nTimes) {
    // One and two get words; 3 gives "3 times".
    if (nTimes == 1)
        return "once";
    if (nTimes == 2)
        return "twice";
    CString text;
    text.Format("%u times", nTimes);
    return text;
}

// What the router's TFTP error codes mean; 0 and codes of its own are explained in the log.
CString RouterErrorWords(WORD wCode) {
    static const char* const ERROR_WORDS[] = {
        "file not found",      "access violation",    "disk full",    "illegal TFTP operation",
        "unknown transfer ID", "file already exists", "no such user", "options refused",
    };
    CString text;
    // Codes 1 to 8 index the table from 0, so code 3 gives "disk full (error 3)"; any other code,
    // 0 included, gives for example "error 9, see the log".
    if (wCode >= 1 && wCode <= std::size(ERROR_WORDS))
        text.Format("%s (error %u)", ERROR_WORDS[wCode - 1], static_cast<unsigned>(wCode));
    else
        text.Format("error %u, see the log", static_cast<unsigned>(wCode));
    return text;
}

CString BlocksWords(const CUploadProgress& progress) {
    CString text;
    text.Format("Uploading to %s: block %u of %u", DottedAddress(progress.dwAddress).c_str(),
                progress.nBlocksAcked, progress.nBlockCount);
    // The resend count appears only once it is nonzero, for example "block 5 of 40, resent twice".
    if (progress.nResends > 0)
        text += ", resent " + TimesWords(progress.nResends);
    return text;
}

} // namespace

CStatusMessage ImageStatus(const CFirmwareIdentity& identity) {
    const CString hash = identity.strSha256.substr(0, SHOWN_HASH_DIGITS);
    CString text;
    // A test image is a warning, so the line marks it apart from firmware.
    if (identity.bTestImage) {
        text.Format("Test image, not firmware: %s bytes, SHA-256 %s",
                    GroupedNumber(identity.nSize).c_str(), hash.c_str());
        return Warning(text);
    }
    text.Format("Image: %s bytes, SHA-256 %s", GroupedNumber(identity.nSize).c_str(), hash.c_str());
    return Info(text);
}

CStatusMessage SearchingStatus() {
    return Info("Searching for a router...");
}

CStatusMessage SearchEndStatus(DWORD dwFound) {
    if (dwFound == 0)
        return Warning("No router answered the search.");
    return Info("Router found at " + DottedAddress(dwFound) + ".");
}

CStatusMessage SearchUnsentStatus(const CString& strReason) {
    return Warning("No probe could leave this machine: " + strReason + ".");
}

CStatusMessage ConnectingStatus(DWORD dwAddress) {
    return Info("Connecting to " + DottedAddress(dwAddress) + "...");
}

CStatusMessage OperatorStatus(LPCTSTR lpszLabel) {
    // The router's label is shown without its trailing colon.
    return Info("The router asks for: " + LabelWords(lpszLabel));
}

CStatusMessage LoginStatus(ELoginReport report, int nCode, DWORD dwAddress) {
    const CString address = DottedAddress(dwAddress);
    // Only the failures and the refusal are warnings; Connected and Cancelled stay informational.
    switch (report) {
    case ELoginReport::Connected:
        return Info("Logging in to " + address + "...");
    case ELoginReport::CreateFailed:
        return Warning("Could not open a connection: " + SocketErrorWords(nCode) + ".");
    case ELoginReport::ConnectFailed:
        return Warning("Could not connect to " + address + ": " + SocketErrorWords(nCode) + ".");
    case ELoginReport::Refused:
        return Warning("The router refused the login.");
    case ELoginReport::Cancelled:
        return Info("Login cancelled.");
    case ELoginReport::Lost:
        return Warning("The connection broke off during the login.");
    case ELoginReport::TimedOut:
        return Warning("The router stopped answering during the login.");
    }
    // Reached only for a report value outside the cases: an empty, non-warning line.
    return Info("");
}

CStatusMessage WriteRequestStatus(DWORD dwAddress) {
    return Info("Logged in. Waiting for " + DottedAddress(dwAddress) + " to accept the image...");
}

CStatusMessage UploadStatus(EUploadReport report, const CUploadProgress& progress) {
    const CString address = DottedAddress(progress.dwAddress);
    CString text;
    switch (report) {
    // The three in-progress reports share one line, so a resend changes only the count shown.
    case EUploadReport::Accepted:
    case EUploadReport::Progress:
    case EUploadReport::Resent:
        return Info(BlocksWords(progress));
    case EUploadReport::Unanswered:
        return Warning("No answer from " + address +
                       ": no TFTP server there, or a firewall drops its answer from a new "
                       "port. Exit ends the wait.");
    case EUploadReport::Finished:
        // Finished counts acknowledged bytes, not the image size, with the block total, the router
        // and the elapsed time.
        text.Format("Update acknowledged: %s bytes in %u blocks by %s in %s.",
                    GroupedNumber(progress.dwBytesAcked).c_str(), progress.nBlockCount,
                    address.c_str(), DurationWords(progress.nElapsedMs).c_str());
        return Info(text);
    case EUploadReport::RouterError:
        return Warning("The router stopped the upload: " + RouterErrorWords(progress.wErrorCode) +
                       ".");
    case EUploadReport::OptionRefused:
        return Warning("Upload stopped: the router's options were out of range, see the log.");
    }
    return Info("");
}
