#pragma once
// Where the JSON summary goes. A file is replaced whole each time: the text goes to a temporary
// file beside it, which is renamed over it, so that a reader, or a run killed in the middle of
// a write, never finds it empty or cut; a link at the path is replaced like a file. A stream (a
// pipe, a terminal, /dev/stdout, or any path under /dev or /proc) gets the summary once, at the
// end, appended to what is there.
#include <string>

class CSummaryFile {
public:
    CSummaryFile() = default;
    ~CSummaryFile();
    CSummaryFile(const CSummaryFile&) = delete;
    CSummaryFile& operator=(const CSummaryFile&) = delete;

    // False, with the reason, when the summary cannot go there: it is the password file, or
    // a stream that cannot be opened or that nothing reads (a FIFO). Nothing is written yet.
    bool Open(const std::string& strPath, const std::string& strPasswordFile, std::string& strWhy);
    bool IsOpen() const { return !m_strPath.empty(); }
    // A stream: it holds no earlier summary to read.
    bool IsStream() const { return m_nStream >= 0; }
    // Whether a summary can be written there, found without writing one. False, with the
    // reason, when it cannot.
    bool Probe(std::string& strWhy) const;
    const std::string& Path() const { return m_strPath; }

    // The summary as it stands: a file is replaced by it now; a stream takes only the last one
    // (bLast). False, with the reason, when it could not be written.
    bool Write(const std::string& strText, bool bLast, std::string& strWhy);

private:
    bool Replace(const std::string& strText, bool bLast, std::string& strWhy);

    std::string m_strPath; // as given; a link there is replaced, not its target
    int m_nStream = -1;    // the stream's descriptor, when it is one
};
