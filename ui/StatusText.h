#pragma once
// What the status line under the log says at each step of a search or an update: short,
// plain words, never a copy of the log. Addresses are in host byte order.
#include "net/LoginReport.h"
#include "net/ReportWords.h"
#include "net/UploadReport.h"
#include "platform/CString.h"
#include "res/FirmwareIdentity.h"

struct CStatusMessage {
    CString strText;
    BOOL bWarning = FALSE;
};

// The embedded image, shown while nothing has happened yet.
CStatusMessage ImageStatus(const CFirmwareIdentity& identity);

CStatusMessage SearchingStatus();
// dwFound 0: nobody answered.
CStatusMessage SearchEndStatus(DWORD dwFound);
// A search none of whose probes could leave this machine, and why.
CStatusMessage SearchUnsentStatus(const CString& strReason);

CStatusMessage ConnectingStatus(DWORD dwAddress);
// lpszLabel: the prompt's label, as the router's login asked for it.
CStatusMessage OperatorStatus(LPCTSTR lpszLabel);
CStatusMessage LoginStatus(ELoginReport report, int nCode, DWORD dwAddress);

CStatusMessage WriteRequestStatus(DWORD dwAddress);
CStatusMessage UploadStatus(EUploadReport report, const CUploadProgress& progress);
