#include "cli/SummaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool IsUnder(const std::string& strPath, const char* pszFolder) {
    return strPath.rfind(pszFolder, 0) == 0;
}

bool WriteAll(int nFd, const std::string& strText) {
    const char* next = strText.data();
    std::size_t left = strText.size();
    while (left > 0) {
        const ssize_t written = write(nFd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string Failure(const std::string& strWhat, const std::string& strPath) {
    return strWhat + " " + strPath + ": " + std::strerror(errno);
}

// The folder and the name of a path.
std::string FolderOf(const std::string& strPath) {
    const std::size_t slash = strPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : strPath.substr(0, slash);
}

std::string NameOf(const std::string& strPath) {
    const std::size_t slash = strPath.rfind('/');
    return slash == std::string::npos ? strPath : strPath.substr(slash + 1);
}

// A new, private file beside strPath, whose name goes to strName; -1 when none can be made.
int CreateBeside(const std::string& strPath, std::string& strName) {
    strName = FolderOf(strPath) + "/." + NameOf(strPath) + ".XXXXXX";
    return mkostemp(strName.data(), O_CLOEXEC);
}

} // namespace

CSummaryFile::~CSummaryFile() {
    if (m_nStream >= 0)
        close(m_nStream);
}

bool CSummaryFile::Open(const std::string& strPath, const std::string& strPasswordFile,
                        std::string& strWhy) {
    struct stat target {};
    const bool bExists = stat(strPath.c_str(), &target) == 0;
    struct stat password {};
    if (bExists && !strPasswordFile.empty() && stat(strPasswordFile.c_str(), &password) == 0 &&
        password.st_dev == target.st_dev && password.st_ino == target.st_ino) {
        strWhy = "the summary would overwrite the password file " + strPasswordFile;
        return false;
    }
    // A link is replaced like a file, never followed: one planted in a shared folder must not
    // turn the write to another file. A stream is named as one: under /dev or /proc.
    struct stat entry {};
    const bool bEntry = lstat(strPath.c_str(), &entry) == 0;
    const bool bStream = IsUnder(strPath, "/dev/") || IsUnder(strPath, "/proc/") ||
                         (bEntry && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode));
    if (bStream) {
        // Not waiting for a reader: a FIFO nobody reads would hold the run before it began.
        m_nStream = open(strPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (m_nStream < 0) {
            strWhy = errno == ENXIO
                         ? "cannot write the summary to " + strPath + ": nothing reads from it"
                         : Failure("cannot write the summary to", strPath);
            return false;
        }
        // Appended, and never truncated: a redirection may have put more before it. Written
        // whole once a reader is there, as a blocking write would be.
        const int nFlags = fcntl(m_nStream, F_GETFL);
        if (nFlags >= 0)
            fcntl(m_nStream, F_SETFL, nFlags & ~O_NONBLOCK);
        m_strPath = strPath;
        return true;
    }
    m_strPath = strPath;
    return true;
}

bool CSummaryFile::Probe(std::string& strWhy) const {
    if (m_nStream >= 0)
        return true;
    std::string name;
    const int nFd = CreateBeside(m_strPath, name);
    if (nFd < 0) {
        strWhy = Failure("cannot write the summary to", m_strPath);
        return false;
    }
    close(nFd);
    unlink(name.c_str());
    return true;
}

bool CSummaryFile::Write(const std::string& strText, bool bLast, std::string& strWhy) {
    if (!IsOpen())
        return true;
    if (m_nStream < 0)
        return Replace(strText, bLast, strWhy);
    if (!bLast)
        return true;
    if (!WriteAll(m_nStream, strText)) {
        strWhy = Failure("cannot write the summary to", m_strPath);
        return false;
    }
    return true;
}

bool CSummaryFile::Replace(const std::string& strText, bool bLast, std::string& strWhy) {
    std::string name;
    const int nFd = CreateBeside(m_strPath, name);
    if (nFd < 0) {
        strWhy = Failure("cannot write the summary to", m_strPath);
        return false;
    }
    // As a file created by the program would be, not the temporary file's private mode.
    const mode_t mask = umask(0);
    umask(mask);
    // The rename alone keeps the file whole for a reader and through a kill; the last one is
    // also made to outlast the machine. The ones before it must not hold the routers up.
    const bool bWritten =
        WriteAll(nFd, strText) && fchmod(nFd, 0666 & ~mask) == 0 && (!bLast || fsync(nFd) == 0);
    const int nWriteError = errno;
    const bool bClosed = close(nFd) == 0;
    if (!bWritten || !bClosed || rename(name.c_str(), m_strPath.c_str()) != 0) {
        if (!bWritten)
            errno = nWriteError;
        strWhy = Failure("cannot write the summary to", m_strPath);
        unlink(name.c_str());
        return false;
    }
    return true;
}
