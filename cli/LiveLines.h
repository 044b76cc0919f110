#pragma once
// Lines kept on screen at the bottom of a terminal and redrawn in place: one per key, in the
// order they came, then an optional last line. Only the escape sequences it writes are its own;
// it never moves the cursor above what it drew.
#include "platform/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

class CLiveLines {
public:
    void Set(const std::string& strKey, const std::string& strText);
    void Remove(const std::string& strKey);
    void SetLast(const std::string& strText);
    bool Empty() const { return m_lines.empty() && m_strLast.empty(); }

    // What erases the lines drawn last ("" when none are shown), and marks them gone.
    std::string Erase();
    // What draws the lines now, each cut to nColumns - 1 characters, at most nRows of them
    // (the rest counted on one line); the cursor stays at the end of the last.
    std::string Draw(int nColumns, int nRows);

private:
    std::vector<std::pair<std::string, std::string>> m_lines;
    std::string m_strLast;
    int m_nShown = 0;
};
