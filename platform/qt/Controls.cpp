/*
 * Gives the push button, static text and edit field their window text; a static text that labels a
 * field also hands that field its shown text, less any ending colon, as its screen-reader name.
 */
#include "platform/qt/Controls.h"

#include "platform/qt/Accessibility.h"
#include "platform/qt/QtHandles.h"

std::string PushButton::windowText() const {
    return ToText(text());
}

void PushButton::setWindowText(const std::string& text) {
    setText(FromText(text));
}

void StaticText::setWindowText(const std::string& text) {
    // The text is kept as given, so windowText returns it with its ampersands even when they are
    // not shown.
    m_text = text;
    if (m_bShowAmpersands) {
        setText(FromText(text));
    } else {
        // "&&" shows one ampersand; a single one only marks the next letter.
        std::string shown;
        // For example "&&Save &As" shows "&Save As"; a lone ampersand at the very end is dropped.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '&')
                shown += text[i];
            else if (i + 1 < text.size() && text[i + 1] == '&')
                shown += text[++i];
        }
        setText(FromText(shown));
    }
    // Naming again after each change keeps the field's name in step with the label.
    nameField();
}

void StaticText::labelFor(QWidget* field) {
    m_field = field;
    setBuddy(field);
    nameField();
}

void StaticText::nameField() {
    // A field the program has named through the property keeps that name.
    if (!m_field || m_field->property(kNamedByProgramProperty).toBool())
        return;
    QString name = text().trimmed();
    // For example "Name: :" becomes "Name: ", trimmed to "Name:", then "Name".
    while (name.endsWith(QLatin1Char(':')))
        name = name.chopped(1).trimmed();
    SetAccessibleNameOf(m_field, name);
}

std::string EditField::windowText() const {
    return ToText(text());
}

void EditField::setWindowText(const std::string& text) {
    setText(FromText(text));
}
