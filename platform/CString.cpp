/*
 * Printf-style formatting into the string, measured first and then written in place.
 */
#include "platform/CString.h"

#include <cstdarg>
#include <cstdio>

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass consumes args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        clear();
        va_end(again);
        return;
    }
    resize(static_cast<std::size_t>(length));
    std::vsnprintf(data(), static_cast<std::size_t>(length) + 1, format, again);
    va_end(again);
}
