#pragma once
// The program's resources: everything compiled into the program under a type and an
// identifier, read-only and in memory for the life of the process.
#include "platform/WinTypes.h"

// Integer identifiers travel in a name pointer, as small values no real pointer has.
inline LPCTSTR MAKEINTRESOURCE(unsigned id) {
    return reinterpret_cast<LPCTSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCTSTR name) {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Macros, not variables: resource files use them during static initialisation.
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ICON_GROUP MAKEINTRESOURCE(14)

HINSTANCE AfxGetResourceHandle();
HRSRC FindResource(HINSTANCE hModule, LPCTSTR lpName, LPCTSTR lpType);
HGLOBAL LoadResource(HINSTANCE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HINSTANCE hModule, HRSRC hResInfo);

// Adds a resource to the program's module; the bytes must outlive the process's use of them.
// Resource files hold one of these per resource, so that linking the file is what adds it.
struct AfxResource {
    AfxResource(LPCTSTR lpType, LPCTSTR lpName, const void* pData, DWORD nSize);
};
