#pragma once
// A menu as a list of items; the window that owns it shows it and sends the chosen item's
// command back to itself.
#include "platform/CString.h"
#include "platform/WinUser.h"

#include <vector>

class CMenu {
public:
    struct Item {
        UINT nFlags;
        UINT_PTR nID;
        CString strText;
    };

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    UINT GetMenuItemCount() const { return static_cast<UINT>(m_items.size()); }
    const std::vector<Item>& Items() const { return m_items; }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<Item> m_items;
};
