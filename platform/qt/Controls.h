// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the simple controls of a dialog template.
#include "platform/qt/WindowControl.h"

#include <QLabel>
#include <QLineEdit>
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

private:
    bool m_bShowAmpersands;
    std::string m_text;
};

class EditField : public QLineEdit, public WindowControl {
public:
    explicit EditField(QWidget* parent) : QLineEdit(parent) {}
    std::string windowText() const override;
    void setWindowText(const std::string& text) override;
};
