/*
 * Gives CCmdTarget an empty map with no base, where every lookup ends, and dispatches a message by
 * walking the target's maps from its own class toward its bases. The handler of the first matching
 * entry runs.
 */
#include "platform/MessageMap.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // An entry with a null handler, which END_MESSAGE_MAP appends, ends each array.
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage != message)
                continue;
            if (message == WM_COMMAND &&
                (entry->nID != LOWORD(wParam) || entry->nCode != HIWORD(wParam)))
                continue;
            const LRESULT result = entry->pfn(this, wParam, lParam);
            if (pResult != nullptr)
                *pResult = result;
            return TRUE;
        }
    }
    return FALSE;
}
