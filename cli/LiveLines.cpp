/*
 * Keeps keyed lines in the order they were first set, plus an optional last line, and builds the
 * terminal text that draws them or erases them. Erase relies on the count that the previous Draw
 * recorded in m_nShown.
 */
#include "cli/LiveLines.h"

#include <algorithm>

void CLiveLines::Set(const std::string& strKey, const std::string& strText) {
    // Setting an existing key replaces its text in place, so the line keeps its position.
    for (auto& [key, text] : m_lines)
        if (key == strKey) {
            text = strText;
            return;
        }
    m_lines.emplace_back(strKey, strText);
}

void CLiveLines::Remove(const std::string& strKey) {
    std::erase_if(m_lines, [&](const auto& line) { return line.first == strKey; });
}

void CLiveLines::SetLast(const std::string& strText) {
    m_strLast = strText;
}

std::string CLiveLines::Erase() {
    if (m_nShown == 0)
        return {};
    // The cursor sits at the end of the last drawn line. The erase goes to column 0, moves up
    // m_nShown - 1 rows, and clears to the end of the screen.
    std::string text = "\r";
    if (m_nShown > 1)
        text += "\033[" + std::to_string(m_nShown - 1) + "A";
    text += "\033[J";
    m_nShown = 0;
    return text;
}

std::string CLiveLines::Draw(int nColumns, int nRows) {
    std::vector<std::string> shown;
    // For example, with nRows 5, a last line, and 6 keyed lines: room is 4, so 3 lines are shown,
    // then "... and 3 more", then the last line.
    const std::size_t room =
        static_cast<std::size_t>(std::max(nRows, 2)) - (m_strLast.empty() ? 0 : 1);
    const bool bCut = m_lines.size() > room;
    const std::size_t count = bCut ? room - 1 : m_lines.size();
    for (std::size_t i = 0; i < count; ++i)
        shown.push_back(m_lines[i].second);
    if (bCut)
        shown.push_back("... and " + std::to_string(m_lines.size() - count) + " more");
    if (!m_strLast.empty())
        shown.push_back(m_strLast);

    const std::size_t width = static_cast<std::size_t>(std::max(nColumns, 2)) - 1;
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += shown[i].substr(0, width);
    }
    m_nShown = static_cast<int>(shown.size());
    return text;
}
