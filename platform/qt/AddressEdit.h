// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the IPv4 address field, four octet fields in one frame. A dot or a third digit
// moves to the next octet, Backspace in an empty octet moves back, a value above 255 becomes
// 255, and a pasted dotted address fills all four.
#include "platform/qt/WindowControl.h"

#include <QFrame>

#include <array>
#include <optional>

class QLineEdit;

class AddressEdit : public QFrame, public WindowControl {
public:
    explicit AddressEdit(QWidget* parent);

    // Host byte order, first octet most significant; blank octets count as 0.
    DWORD address() const;
    int filledFields() const;
    void setAddress(DWORD address);
    void clear();

    std::string windowText() const override;
    void setWindowText(const std::string& text) override;
    bool controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited(int index, const QString& text);
    void moveTo(int index, bool selectAll);
    static std::optional<std::array<int, 4>> ParseDotted(const QString& text);

    std::array<QLineEdit*, 4> m_octets{};
};
