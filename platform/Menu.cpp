/*
 * Appends items to the menu's list; separators take no command or text.
 */
#include "platform/Menu.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    if ((nFlags & MF_SEPARATOR) != 0) {
        m_items.push_back({nFlags, 0, CString()});
        return TRUE;
    }
    // A text item without text is refused.
    if (lpszNewItem == nullptr)
        return FALSE;
    m_items.push_back({nFlags, nIDNewItem, CString(lpszNewItem)});
    return TRUE;
}
