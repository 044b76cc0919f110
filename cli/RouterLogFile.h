#pragma once
// One router's log in --log-dir, as the window's log pane would hold it: emptied when a
// connection attempt begins, the text appended unchanged as it comes, written at once so that
// an interrupted run leaves what was said.
#include <string>

class CRouterLogFile {
public:
    CRouterLogFile() = default;
    ~CRouterLogFile();
    CRouterLogFile(const CRouterLogFile&) = delete;
    CRouterLogFile& operator=(const CRouterLogFile&) = delete;

    // DIR/ADDRESS.log, created or emptied. False, with the reason, when it cannot be.
    bool Open(const std::string& strDir, const std::string& strAddress, std::string& strWhy);
    void Clear();
    void Append(const std::string& strText);

private:
    int m_nFd = -1;
};

// Makes the folder if it is missing. False, with the reason, when it cannot hold the logs.
bool PrepareLogDir(const std::string& strDir, std::string& strWhy);
