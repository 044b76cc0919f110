#pragma once
// The string table: 8-bit texts under numeric identifiers.
#include "platform/CString.h"
#include "platform/Resources.h"

// Copies the string into lpBuffer (at most cchBufferMax - 1 characters and a NUL); returns the
// number copied, 0 when there is no such string.
int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int cchBufferMax);
// Whole string into rString; FALSE (and rString empty) when there is no such string.
BOOL AfxLoadString(UINT nID, CString& rString);

// A string table entry, for resource files.
struct AfxStringResource : AfxResource {
    AfxStringResource(UINT nID, const char* text);
};
