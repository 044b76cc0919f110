#pragma once
// Helpers that drive dialogs as a person would, for tests linked with movaran_test_support
// (whose main makes the QApplication, offscreen).
//
//   RunModal(dlg, body)       runs dlg.DoModal(); body(window) runs inside its modal loop once
//                             the window is shown; a dialog still open afterwards is cancelled.
//                             Returns what DoModal returned.
//   WithNextModal(trigger, body)
//                             calls trigger(), which is expected to open a modal window (and
//                             block in it); body(window) runs on that window once it shows, and
//                             a window still open afterwards is closed with Esc. Returns whether
//                             a modal window opened.
//   ActiveModal()             the modal window in front, or null.
//   WindowOf(wnd)             the widget of a CWnd; Control(window, id) a control by identifier.
//   Text(window, id)          a control's window text, byte for byte (labels, edits, the log).
//   Caption(window)           the window's title.
//   TypeInto(window, id, s)   focuses the control and types s key by key.
//   TypeKeys(window, s)       types s key by key wherever the window's focus is (and moves).
//   Click(window, id)         clicks a button with the mouse.
//   PressKey(window, key)     a key to the window's focused control (Enter, Esc, ...).
//   PressCloseBox(window)     what the window manager's close box does.
//   AddressText(window, id)   the four octet fields as shown, joined by dots ("" for blank).
//   WaitFor(pred, ms)         runs the event loop until pred() holds; false on time-out.
#include "platform/Dialog.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace movaran::test {

INT_PTR RunModal(CDialog& dlg, const std::function<void(QWidget* window)>& body);
bool WithNextModal(const std::function<void()>& trigger,
                   const std::function<void(QWidget* window)>& body, int timeoutMs = 10000);

QWidget* ActiveModal();
QWidget* WindowOf(const CWnd& wnd);
QWidget* Control(QWidget* window, int id);

std::string Text(QWidget* window, int id);
QString Caption(QWidget* window);
void TypeInto(QWidget* window, int id, const QString& text);
void TypeKeys(QWidget* window, const QString& text);
void Click(QWidget* window, int id);
void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void PressCloseBox(QWidget* window);
QString AddressText(QWidget* window, int id);

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 10000);

} // namespace movaran::test
