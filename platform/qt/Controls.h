// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the simple controls of a dialog template.
#include "platform/qt/WindowControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

class PushButton : public QPushButton, public WindowControl {
public:
    explicit PushButton(QWidget* parent) : QPushButton(parent) {}
    std::string windowText() const override;
    void setWindowText(const std::string& text) override;
};

// Static text; unless it is told otherwise, an ampersand marks a mnemonic and is not shown.
class StaticText : public QLabel, public WindowControl {
public:
    StaticText(QWidget* parent, bool showAmpersands)
        : QLabel(parent), m_bShowAmpersands(showAmpersands) {}
    std::string windowText() const override { return m_text; }
    void setWindowText(const std::string& text) override;

    // The label names the field, for a screen reader, with its text as shown less the colon
    // that ends it; a name the program gives the field wins.
    void labelFor(QWidget* field);

private:
    void nameField();

    bool m_bShowAmpersands;
    std::string m_text;
    QPointer<QWidget> m_field;
};

class EditField : public QLineEdit, public WindowControl {
public:
    explicit EditField(QWidget* parent) : QLineEdit(parent) {}
    std::string windowText() const override;
    void setWindowText(const std::string& text) override;
};
