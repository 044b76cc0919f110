/*
 * Reads the summary an earlier update wrote, so that a resumed run can skip routers that already
 * finished. The file is opened without following links or waiting on streams, size-checked and
 * read whole. It is then parsed without exceptions and checked for shape and for the same image
 * digest. Only routers whose outcome is finished or already_finished are returned, and with bBack
 * only those recorded as back.
 */
#include "cli/EarlierRun.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Json = nlohmann::json;

// Far more than the summary of any fleet this program can run takes.
constexpr off_t MAX_SUMMARY_BYTES = 256 << 20;
// Enough of a SHA-256 to tell two images apart in a sentence.
constexpr std::size_t SHOWN_DIGITS = 16;

// A summary whose run state is not one of these four is refused.
constexpr const char* RUN_STATES[] = {"starting", "running", "ended", "interrupted"};

// Retries reads interrupted by a signal and stops early at end of file, shrinking the text to what
// was actually read.
bool ReadWhole(int nFd, off_t nSize, std::string& strText) {
    strText.resize(static_cast<std::size_t>(nSize));
    std::size_t nRead = 0;
    while (nRead < strText.size()) {
        const ssize_t n = read(nFd, strText.data() + nRead, strText.size() - nRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        nRead += static_cast<std::size_t>(n);
    }
    strText.resize(nRead);
    return true;
}

// The text of the file, or false with the reason.
bool ReadSummaryText(const std::string& strPath, bool& bFound, std::string& strText,
                     std::string& strWhy) {
    // The summary is written by rename over whatever was there, never through a link; a link or
    // a stream found there is not a summary of ours.
    const int nFd = open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A missing file is not an error: bFound is false and the run starts from nothing.
    if (nFd < 0 && errno == ENOENT) {
        bFound = false;
        return true;
    }
    bFound = true;
    if (nFd < 0) {
        // With O_NOFOLLOW, a symbolic link fails with ELOOP. O_NONBLOCK keeps a FIFO from blocking
        // the open.
        strWhy = errno == ELOOP ? "is a symbolic link, not a summary"
                                : std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool bRead = false;
    if (fstat(nFd, &status) != 0)
        strWhy = std::string("cannot be read: ") + std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        strWhy = "is not a regular file, so it holds no earlier run";
    else if (status.st_size > MAX_SUMMARY_BYTES)
        strWhy = "is larger than any summary (" + std::to_string(status.st_size) + " bytes)";
    else if (!ReadWhole(nFd, status.st_size, strText))
        strWhy = std::string("cannot be read: ") + std::strerror(errno);
    else
        bRead = true;
    close(nFd);
    return bRead;
}

bool IsText(const Json& value) {
    return value.is_string();
}

// Gives -1 for a missing, non-numeric or negative value, which is the "not recorded" value for
// gone_after and back_after.
double SecondsOf(const Json& entry, const char* pszName) {
    const auto found = entry.find(pszName);
    return found != entry.end() && found->is_number() && found->get<double>() >= 0
               ? found->get<double>()
               : -1;
}

std::string TextOf(const Json& entry, const char* pszName) {
    const auto found = entry.find(pszName);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

template <typename Number> Number NumberOf(const Json& entry, const char* pszName) {
    const auto found = entry.find(pszName);
    // Only non-negative JSON integers are taken; a negative number, a fraction or any other type
    // gives 0.
    return found != entry.end() && found->is_number_unsigned() ? found->get<Number>() : Number{};
}

// The entry as that run recorded it, for the summary of this one.
CRouterResult ResultOf(const Json& entry) {
    CRouterResult result;
    // Safe to read directly: IsSummary has already checked that every entry's address is a string.
    result.m_strAddress = entry["address"].get<std::string>();
    result.m_nBytes = NumberOf<unsigned long>(entry, "bytes");
    result.m_nBlocks = NumberOf<unsigned>(entry, "blocks");
    // Elapsed time is clamped to 0, while the gone and back times keep -1.
    result.m_dSeconds = std::max(SecondsOf(entry, "seconds"), 0.0);
    result.m_nRetransmissions = NumberOf<unsigned>(entry, "retransmissions");
    result.m_strStarted = TextOf(entry, "started");
    result.m_strEnded = TextOf(entry, "ended");
    result.m_dGoneAfter = SecondsOf(entry, "gone_after");
    result.m_dBackAfter = SecondsOf(entry, "back_after");
    return result;
}

// Whether the document has the shape of a summary: the image, the run and the routers.
bool IsSummary(const Json& summary, std::string& strWhy) {
    // The three top-level keys are checked before any of them is indexed.
    if (!summary.is_object() || !summary.contains("image") || !summary.contains("run") ||
        !summary.contains("routers")) {
        strWhy = "is not a summary of movaran update (no image, run and routers in it)";
        return false;
    }
    const Json& image = summary["image"];
    const Json& run = summary["run"];
    const Json& routers = summary["routers"];
    bool bKnownState = false;
    if (run.is_object() && run.contains("state") && IsText(run["state"]))
        for (const char* pszState : RUN_STATES)
            bKnownState = bKnownState || run["state"] == pszState;
    if (!image.is_object() || !image.contains("sha256") || !IsText(image["sha256"]) ||
        !bKnownState || !routers.is_array()) {
        strWhy = "is not a summary of movaran update (its image, run or routers are not as "
                 "movaran writes them)";
        return false;
    }
    for (const Json& entry : routers)
        if (!entry.is_object() || !entry.contains("address") || !IsText(entry["address"]) ||
            !entry.contains("outcome") || !IsText(entry["outcome"])) {
            strWhy = "is not a summary of movaran update (a router without its address or "
                     "outcome)";
            return false;
        }
    return true;
}

} // namespace

bool ReadEarlierRun(const std::string& strPath, const CFirmwareIdentity& image, bool bBack,
                    CEarlierRun& earlier, std::string& strWhy) {
    // Clears the output first, so an early failure leaves no partial results behind.
    earlier = {};
    std::string text;
    std::string why;
    if (!ReadSummaryText(strPath, earlier.bFound, text, why)) {
        strWhy = "cannot resume from " + strPath + ": it " + why;
        return false;
    }
    if (!earlier.bFound)
        return true;
    // Parsed without exceptions: bad or cut-off JSON comes back as a discarded value.
    const Json summary = Json::parse(text, nullptr, false);
    if (summary.is_discarded()) {
        strWhy = "cannot resume from " + strPath +
                 (text.empty() ? ": it is empty" : ": it is cut off or is not JSON");
        return false;
    }
    if (!IsSummary(summary, why)) {
        strWhy = "cannot resume from " + strPath + ": it " + why;
        return false;
    }
    const std::string sha256 = summary["image"]["sha256"].get<std::string>();
    if (sha256 != image.strSha256) {
        // Only the first 16 hex digits of each digest go into the message.
        strWhy = "cannot resume from " + strPath +
                 ": it records a run with another image (SHA-256 " +
                 sha256.substr(0, SHOWN_DIGITS) + "...), not the one this program carries (" +
                 image.strSha256.substr(0, SHOWN_DIGITS) + "...)";
        return false;
    }
    earlier.strState = summary["run"]["state"].get<std::string>();
    for (const Json& entry : summary["routers"]) {
        const bool bFinished =
            entry["outcome"] == "finished" || entry["outcome"] == "already_finished";
        if (!bFinished)
            continue;
        CRouterResult result = ResultOf(entry);
        // When waiting for routers to come back, a router without a recorded return (back_after of
        // -1) is contacted again.
        if (bBack && result.m_dBackAfter < 0)
            continue;
        earlier.finished.push_back(result);
    }
    return true;
}
