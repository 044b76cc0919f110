#include "platform/qt/Controls.h"

#include "platform/qt/QtHandles.h"

std::string PushButton::windowText() const {
    return ToText(text());
}

void PushButton::setWindowText(const std::string& text) {
    setText(FromText(text));
}

void StaticText::setWindowText(const std::string& text) {
    m_text = text;
    if (m_bShowAmpersands) {
        setText(FromText(text));
        return;
    }
    // "&&" shows one ampersand; a single one only marks the next letter.
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&')
            shown += text[i];
        else if (i + 1 < text.size() && text[i + 1] == '&')
            shown += text[++i];
    }
    setText(FromText(shown));
}

std::string EditField::windowText() const {
    return ToText(text());
}

void EditField::setWindowText(const std::string& text) {
    setText(FromText(text));
}
