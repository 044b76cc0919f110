// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: what every widget that stands for a window offers to CWnd, besides being a widget.
#include "platform/WinUser.h"

#include <cstddef>
#include <string>

class WindowControl {
public:
    virtual ~WindowControl() = default;
    // The window text as 8-bit bytes, exactly as set or typed.
    virtual std::string windowText() const = 0;
    virtual void setWindowText(const std::string& text) = 0;
    virtual std::size_t windowTextLength() const { return windowText().size(); }
    // The control's own messages; false leaves the message to the default processing.
    virtual bool controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
        (void)message, (void)wParam, (void)lParam, (void)pResult;
        return false;
    }
    // The control's accessible name has been set; parts named after it follow.
    virtual void accessibleNameChanged() {}
};
