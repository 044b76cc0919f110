// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: makes a dialog's window and controls from its template. Dialog units convert with
// the dialog font's average character width cx and height cy: x * cx / 4, y * cy / 8 pixels.
#include "platform/DialogTemplate.h"

class DialogWindow;
class QFont;
class QWidget;

struct DialogUnits {
    int cx;
    int cy;
    int toX(int units) const { return (units * cx + 2) / 4; }
    int toY(int units) const { return (units * cy + 4) / 8; }
};

DialogUnits DialogUnitsOf(const QFont& font);
// The template's typeface is a Windows font; the dialog uses the desktop's own font at the
// template's point size.
QFont DialogFontOf(const DLGTEMPLATE& tmpl);
DialogWindow* BuildDialogWindow(const DLGTEMPLATE& tmpl, QWidget* owner);
