#include "cli/RouterLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CRouterLogFile::~CRouterLogFile() {
    if (m_nFd >= 0)
        close(m_nFd);
}

bool CRouterLogFile::Open(const std::string& strDir, const std::string& strAddress,
                          std::string& strWhy) {
    const std::string path = strDir + "/" + strAddress + ".log";
    m_nFd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (m_nFd < 0) {
        strWhy = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void CRouterLogFile::Clear() {
    // Appends go to the end, which is the start again.
    if (m_nFd >= 0) {
        [[maybe_unused]] const int nResult = ftruncate(m_nFd, 0);
    }
}

void CRouterLogFile::Append(const std::string& strText) {
    const char* next = strText.data();
    std::size_t left = strText.size();
    while (m_nFd >= 0 && left > 0) {
        const ssize_t written = write(m_nFd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

bool PrepareLogDir(const std::string& strDir, std::string& strWhy) {
    if (mkdir(strDir.c_str(), 0777) != 0 && errno != EEXIST) {
        strWhy = "cannot make the log folder " + strDir + ": " + std::strerror(errno);
        return false;
    }
    struct stat folder {};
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
