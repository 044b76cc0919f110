#pragma once
// How an upload goes, and how far it has got.
#include "platform/WinTypes.h"

#include <string_view>

enum class EUploadReport : BYTE {
    Accepted,      // the router took the write request (an OACK, or ACK 0)
    Progress,      // blocks were acknowledged; reported at most about 20 times a second
    Resent,        // a block was sent again when its timer expired
    Unanswered,    // the write request's timer expired unanswered: nothing more will be sent
    Finished,      // the last block was acknowledged
    RouterError,   // the router ended the transfer with an error code
    OptionRefused, // the router's options were refused with ERROR 8
};

struct CUploadProgress {
    DWORD dwAddress = 0; // host byte order
    UINT nBlocksAcked = 0;
    // The most this transfer ever had acknowledged, though the router may have started it over.
    UINT nMostBlocksAcked = 0;
    DWORD dwMostBytesAcked = 0;
    UINT nBlockCount = 0;
    DWORD dwBytesAcked = 0;
    UINT nBlockSize = 0;
    UINT nResends = 0;
    // What the resends cost: the waits that ran out before them.
    ULONGLONG nResendWaitMs = 0;
    WORD wErrorCode = 0;
    // With RouterError: the router's own text in its ERROR packet, valid during the report only.
    std::string_view strRouterText;
    ULONGLONG nElapsedMs = 0; // since the write request went out
};
