/*
 * Reads string resources from the module of AfxGetResourceHandle; entries are registered with
 * strlen, so a found size counts no terminator and copies go by that size.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <cstring>

namespace {

const char* FindString(UINT nID, DWORD* pSize) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResource(module, MAKEINTRESOURCE(nID), RT_STRING);
    if (found == nullptr)
        return nullptr;
    *pSize = SizeofResource(module, found);
    return static_cast<const char*>(LockResource(LoadResource(module, found)));
}

} // namespace

AfxStringResource::AfxStringResource(UINT nID, const char* text)
    : AfxResource(RT_STRING, MAKEINTRESOURCE(nID), text, static_cast<DWORD>(std::strlen(text))) {}

int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int cchBufferMax) {
    // Any other module, or no room for even the NUL, yields 0.
    if (hInstance != AfxGetResourceHandle() || lpBuffer == nullptr || cchBufferMax <= 0)
        return 0;
    DWORD size = 0;
    const char* text = FindString(uID, &size);
    // E.g. a 10-character string into a 4-character buffer copies 3 and a NUL, returning 3.
    const int count = text ? std::min(static_cast<int>(size), cchBufferMax - 1) : 0;
    std::copy_n(text, count, lpBuffer);
    lpBuffer[count] = '\0';
    return count;
}

BOOL AfxLoadString(UINT nID, CString& rString) {
    DWORD size = 0;
    const char* text = FindString(nID, &size);
    rString = text ? CString(text, size) : CString();
    return text ? TRUE : FALSE;
}
