#pragma once
// One router's log in --log-dir, as the window's log pane would hold it: emptied when a
// connection attempt begins, the text appended unchanged as it comes, written at once so that
// an interrupted run leaves what was said. The file is a plain file of its own: a link or a
// FIFO planted at its name is refused, and a new one is created readable by owner and group.
#include <string>

class CRouterLogFile {
public:
    CRouterLogFile() = default;
    ~CRouterLogFile();
    CRouterLogFile(const CRouterLogFile&) = delete;
    CRouterLogFile& operator=(const CRouterLogFile&) = delete;

    // DIR/ADDRESS.log, created or emptied. False, with the reason, when it cannot be; errno
    // then tells why (EMFILE or ENFILE when out of descriptors).
    bool Open(const std::string& strDir, const std::string& strAddress, std::string& strWhy);
    void Close();
    void Clear();
    void Append(const std::string& strText);
    // The first failure of a write, "" while every write went through. The text that failed
    // and all after it are lost: a log cut short must not pass for a whole one.
    const std::string& Error() const { return m_strError; }

private:
    void Fail();

    int m_nFd = -1;
    std::string m_strPath;
    std::string m_strError;
};

// Makes the folder if it is missing. False, with the reason, when it cannot hold the logs.
bool PrepareLogDir(const std::string& strDir, std::string& strWhy);
