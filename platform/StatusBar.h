#pragma once
// A status line under a dialog's template: a line of text, in a warning colour when it warns,
// and at its right end a progress bar that shows only while something advances. The dialog
// grows by the line's height; the template's controls stay where they are.
#include "platform/Wnd.h"

inline constexpr int AFX_IDW_STATUS_BAR = 0xE801;

class CStatusBar : public CWnd {
public:
    // Once, from the dialog's OnInitDialog, before the dialog shows.
    BOOL Create(CWnd* pParentWnd, int nID = AFX_IDW_STATUS_BAR);

    void SetText(LPCTSTR lpszText, BOOL bWarning = FALSE);
    BOOL IsWarning() const;

    // Shows the progress bar at nPos out of nRange.
    void SetProgress(UINT nPos, UINT nRange);
    void HideProgress();
    BOOL IsProgressVisible() const;
    // What a screen reader calls the progress bar.
    void SetProgressName(LPCTSTR lpszName);
};
