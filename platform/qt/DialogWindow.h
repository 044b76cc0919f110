// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the top-level widget of a dialog. It turns clicks, keys, the close box, paints and
// system-menu choices into messages to the CWnd attached to it.
#include "platform/qt/WindowControl.h"

#include <QPointer>
#include <QWidget>

class DialogWindow : public QWidget, public WindowControl {
    Q_OBJECT

public:
    DialogWindow(QWidget* owner, Qt::WindowFlags flags);

    void setDefaultButton(int id) { m_nDefaultId = id; }
    // Controls made after this call are watched for the dialog's keys too.
    void watchKeysOf(QWidget* control);
    void focusFirstTabStop();
    // While a control that holds the keyboard focus is disabled nobody holds it, so that no key
    // presses a control by accident; it comes back when that control is enabled again, unless
    // the operator has moved it meanwhile.
    void controlDisabling(QWidget* control);
    void controlEnabled(QWidget* control);
    bool isPainting() const { return m_bPainting; }
    void showSystemMenu(const QPoint& globalPos);
    // A button's click, as the dialog's WM_COMMAND.
    void command(int id);

    std::string windowText() const override;
    void setWindowText(const std::string& text) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool dialogKey(QKeyEvent* event);
    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam);

    int m_nDefaultId = 0;
    bool m_bPainting = false;
    QPointer<QWidget> m_parkedFocus;
};
