#pragma once
// An 8-bit text string with the operations the system's code uses.
#include "platform/WinTypes.h"

#include <string>

class CString : public std::string {
public:
    CString() = default;
    CString(const char* text) : std::string(text ? text : "") {}
    CString(const std::string& text) : std::string(text) {}
    CString(const char* text, std::size_t length) : std::string(text, length) {}

    int GetLength() const { return static_cast<int>(size()); }
    BOOL IsEmpty() const { return empty() ? TRUE : FALSE; }
    void Empty() { clear(); }
    // Position of the first occurrence, or -1.
    int Find(const char* text) const {
        const auto pos = find(text);
        return pos == npos ? -1 : static_cast<int>(pos);
    }
    operator LPCTSTR() const { return c_str(); }
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
