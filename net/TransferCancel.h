#pragma once
// A transfer under way called off from our side: the upload stops (no more resends, nothing
// more reported to its owner) and the router is told, in an ERROR with code 0 and the reason,
// that the transfer is off, so that it does not wait for the rest of the image. The ERROR goes
// to the router's transfer port once it has answered, else to its server port.
#include "net/TftpUploadSocket.h"

// The reason when the operator ends the run: a signal to the command line, or the end of the
// window's session.
inline constexpr const char* TRANSFER_CANCELLED_TEXT = "transfer cancelled by the operator";

// lpszText: at most 95 characters go.
void CancelTransfer(CTftpUploadSocket& socket, const char* lpszText);
