// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the IPv4 address field, four octet fields in one frame. A dot or a third digit
// moves to the next octet, and a dot typed right after a third digit has moved on is
// swallowed; Backspace in an empty octet moves back; a value above 255 becomes 255; Ctrl+A
// selects the whole address, which typing, Backspace or Delete then replace; a pasted dotted
// address fills all four.
#include "platform/qt/WindowControl.h"

#include <QFrame>

#include <array>
#include <optional>

class QKeyEvent;
class QLineEdit;

class AddressEdit : public QFrame, public WindowControl {
    Q_OBJECT

public:
    explicit AddressEdit(QWidget* parent);

    // Host byte order, first octet most significant; blank octets count as 0.
    DWORD address() const;
    int filledFields() const;
    void setAddress(DWORD address);
    void clear();
    // Whether Ctrl+A has selected all four octets, and nothing has undone it since.
    bool wholeAddressSelected() const { return m_bWholeSelected; }
    // The four octet fields, first octet first: the parts a screen reader is shown.
    const std::array<QLineEdit*, 4>& octets() const { return m_octets; }

    std::string windowText() const override;
    void setWindowText(const std::string& text) override;
    bool controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void accessibleNameChanged() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool octetKey(int index, QKeyEvent* key);
    bool wholeAddressKey(QKeyEvent* key);
    void edited(int index, const QString& text);
    void moveTo(int index, bool selectAll);
    void fill(const std::array<int, 4>& octets);
    void selectWholeAddress();
    void dropWholeSelection();
    int indexOf(const QObject* octet) const;
    static std::optional<std::array<int, 4>> ParseDotted(const QString& text);

    std::array<QLineEdit*, 4> m_octets{};
    // A third digit has just moved the cursor on; a dot now would move it again.
    bool m_bMovedOn = false;
    bool m_bWholeSelected = false;
    // Focus moves that the field makes itself keep its state.
    bool m_bMovingFocus = false;
};
