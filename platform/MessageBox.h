#pragma once
// Message boxes titled with the application title. Without an icon flag a box shows the
// exclamation icon. Returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
#include "platform/WinUser.h"

int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is the string nIDPrompt of the string table.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
