#include "timer/TimerMap.h"

CMapLongToPtr g_timerMap;

BOOL CMapLongToPtr::Lookup(LONG key, void*& rValue) const {
    const auto found = m_map.find(key);
    if (found == m_map.end())
        return FALSE;
    rValue = found->second;
    return TRUE;
}

void CMapLongToPtr::SetAt(LONG key, void* newValue) {
    m_map[key] = newValue;
}

BOOL CMapLongToPtr::RemoveKey(LONG key) {
    if (m_map.erase(key) == 0)
        return FALSE;
    if (m_map.empty())
        RemoveAll();
    return TRUE;
}

void CMapLongToPtr::RemoveAll() {
    // clear() keeps the bucket array; an empty map should hold no memory.
    std::unordered_map<LONG, void*>().swap(m_map);
}
