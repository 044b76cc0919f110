/*
 * Helpers that let tests drive Qt-backed dialogs: controls are found inside a window by their
 * integer id property, their text is read, and they are fed keys and clicks through QTest.
 * RunModal and WithNextModal get the test body into a modal event loop, one by a zero-delay timer,
 * the other by polling for a new modal widget while the trigger runs. Failures go to GoogleTest
 * instead of being thrown; Text and AddressText then return an empty result.
 */
#include "tests/support/DialogDriver.h"

#include "platform/qt/QtHandles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace movaran::test {

QWidget* ActiveModal() {
    return QApplication::activeModalWidget();
}

QWidget* WindowOf(const CWnd& wnd) {
    return WidgetFromHandle(wnd.m_hWnd);
}

QWidget* Control(QWidget* window, int id) {
    if (window == nullptr)
        return nullptr;
    // findChildren searches the whole tree, so the window() check skips controls that belong to
    // another window nested below. The first match wins, and null means none.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const QVariant value = child->property(kControlIdProperty);
        if (value.isValid() && value.toInt() == id && child->window() == window)
            return child;
    }
    return nullptr;
}

INT_PTR RunModal(CDialog& dlg, const std::function<void(QWidget* window)>& body) {
    bool ran = false;
    // A zero-delay shot fires only once DoModal's event loop is running, so the body runs with the
    // dialog live. A dialog still showing afterwards is cancelled so that DoModal returns.
    QTimer::singleShot(0, [&] {
        ran = true;
        QWidget* window = WindowOf(dlg);
        if (window == nullptr || !WaitFor([window] { return window->isVisible(); })) {
            ADD_FAILURE() << "the dialog did not show";
        } else {
            body(window);
        }
        if (dlg.m_hWnd != nullptr && WindowOf(dlg)->isVisible())
            dlg.EndDialog(IDCANCEL);
    });
    const INT_PTR result = dlg.DoModal();
    EXPECT_TRUE(ran) << "DoModal returned before its loop ran";
    return result;
}

bool WithNextModal(const std::function<void()>& trigger,
                   const std::function<void(QWidget* window)>& body, int timeoutMs) {
    QPointer<QWidget> before = ActiveModal();
    bool opened = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    // The poll fires every 10 ms inside whatever loop the trigger enters. A modal already active
    // before the call is ignored, and the QPointer notices if the body deleted the window before
    // the Escape.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = ActiveModal();
        if (modal != nullptr && modal != before && modal->isVisible()) {
            poll.stop();
            opened = true;
            QPointer<QWidget> window = modal;
            body(modal);
            if (window && window->isVisible())
                PressKey(window, Qt::Key_Escape);
        } else if (clock.elapsed() > timeoutMs) {
            poll.stop();
        }
    });
    poll.start();
    trigger();
    poll.stop();
    return opened;
}

std::string Text(QWidget* window, int id) {
    QWidget* control = Control(window, id);
    if (control == nullptr) {
        ADD_FAILURE() << "no control " << id;
        return {};
    }
    CString text;
    CWnd::FromHandle(HandleFromWidget(control))->GetWindowText(text);
    return text;
}

QString Caption(QWidget* window) {
    return window ? window->windowTitle() : QString();
}

void TypeInto(QWidget* window, int id, const QString& text) {
    QWidget* control = Control(window, id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    // A composite control may pass focus to an inner widget, which then receives the keys.
    QWidget* target = control->focusProxy() ? control->focusProxy() : control;
    target->setFocus(Qt::MouseFocusReason);
    TypeKeys(window, text);
}

void TypeKeys(QWidget* window, const QString& text) {
    // Keys go where the focus moves while typing, as they would for a person.
    for (QChar c : text) {
        QWidget* focused = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClicks(focused, QString(c));
    }
}

void Click(QWidget* window, int id) {
    QWidget* control = Control(window, id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    QTest::mouseClick(control, Qt::LeftButton);
}

void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* focused = window ? window->focusWidget() : nullptr;
    QTest::keyClick(focused ? focused : window, key, modifiers);
}

void PressCloseBox(QWidget* window) {
    window->close();
}

QString AddressText(QWidget* window, int id) {
    QWidget* control = Control(window, id);
    if (control == nullptr) {
        ADD_FAILURE() << "no control " << id;
        return {};
    }
    QStringList octets;
    for (QLineEdit* octet : control->findChildren<QLineEdit*>())
        octets << octet->text();
    return octets.join(QLatin1Char('.'));
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
    return QTest::qWaitFor(predicate, timeoutMs);
}

} // namespace movaran::test
