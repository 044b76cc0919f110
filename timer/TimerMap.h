#pragma once
// The registry from system timer identifier to timer object: the timer procedure gets nothing
// but the identifier, and finds its timer here.
#include "platform/WinTypes.h"

#include <unordered_map>

class CMapLongToPtr {
public:
    CMapLongToPtr() = default;
    CMapLongToPtr(const CMapLongToPtr&) = delete;
    CMapLongToPtr& operator=(const CMapLongToPtr&) = delete;

    // TRUE and the value when the key is present; otherwise FALSE and rValue untouched.
    BOOL Lookup(LONG key, void*& rValue) const;
    void SetAt(LONG key, void* newValue);
    BOOL RemoveKey(LONG key);
    // Also releases the storage, as does removing the last key.
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_map.size()); }

private:
    std::unordered_map<LONG, void*> m_map;
};

extern CMapLongToPtr g_timerMap;
