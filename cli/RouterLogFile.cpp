/*
 * Opens, empties and appends to one router's log file with plain descriptor calls, and makes the
 * log folder. Open refuses anything but a plain file at the name. A write that fails closes the
 * descriptor, so later Append and Clear calls do nothing and Error keeps that failure.
 */
#include "cli/RouterLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CRouterLogFile::~CRouterLogFile() {
    Close();
}

void CRouterLogFile::Close() {
    if (m_nFd >= 0)
        close(m_nFd);
    m_nFd = -1;
}

bool CRouterLogFile::Open(const std::string& strDir, const std::string& strAddress,
                          std::string& strWhy) {
    m_strPath = strDir + "/" + strAddress + ".log";
    // Not blocking: a FIFO at the name is refused below rather than waited on.
    m_nFd =
        open(m_strPath.c_str(),
             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0640);
    if (m_nFd < 0) {
        const int nError = errno;
        // ENXIO: a FIFO that nothing reads.
        strWhy = "cannot write the log " + m_strPath + ": " +
                 (nError == ELOOP   ? "it is a symbolic link"
                  : nError == ENXIO ? "it is not a plain file"
                                    : std::strerror(nError));
        // Restored after the string work, so that the caller can tell EMFILE or ENFILE from other
        // failures.
        errno = nError;
        return false;
    }
    struct stat file {};
    // Catches what open let through, such as a FIFO that something reads, or a device.
    if (fstat(m_nFd, &file) != 0 || !S_ISREG(file.st_mode)) {
        strWhy = "cannot write the log " + m_strPath + ": it is not a plain file";
        close(m_nFd);
        m_nFd = -1;
        errno = EINVAL;
        return false;
    }
    // Clears O_NONBLOCK, which was needed only for the open, and keeps O_APPEND.
    fcntl(m_nFd, F_SETFL, O_APPEND);
    // Empties a log left by an earlier run.
    if (ftruncate(m_nFd, 0) != 0) {
        const int nError = errno;
        strWhy = "cannot write the log " + m_strPath + ": " + std::strerror(nError);
        close(m_nFd);
        m_nFd = -1;
        errno = nError;
        return false;
    }
    return true;
}

void CRouterLogFile::Fail() {
    m_strError = "cannot write the log " + m_strPath + ": " + std::strerror(errno);
    close(m_nFd);
    m_nFd = -1;
}

void CRouterLogFile::Clear() {
    // Appends go to the end, which is the start again.
    if (m_nFd >= 0 && ftruncate(m_nFd, 0) != 0)
        Fail();
}

void CRouterLogFile::Append(const std::string& strText) {
    const char* next = strText.data();
    std::size_t left = strText.size();
    while (m_nFd >= 0 && left > 0) {
        const ssize_t written = write(m_nFd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that moves nothing would loop for ever; EIO gives Fail a reason to report.
            if (written == 0)
                errno = EIO;
            Fail();
            return;
        }
        // A partial write goes on from where it stopped.
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

bool PrepareLogDir(const std::string& strDir, std::string& strWhy) {
    // The process umask reduces this mode.
    if (mkdir(strDir.c_str(), 0777) != 0 && errno != EEXIST) {
        strWhy = "cannot make the log folder " + strDir + ": " + std::strerror(errno);
        return false;
    }
    struct stat folder {};
    // mkdir also gives EEXIST when a plain file holds the name; this check catches that case.
    if (stat(strDir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        strWhy = "the log folder " + strDir + " is not a folder";
        return false;
    }
    if (access(strDir.c_str(), W_OK | X_OK) != 0) {
        strWhy = "cannot write in the log folder " + strDir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
