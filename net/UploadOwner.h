#pragma once
// What the upload tells its owner besides the log: how the transfer goes, and its end.
#include "net/AttemptEnd.h"
#include "net/LogOwner.h"
#include "net/UploadReport.h"

class IUploadOwner : public ILogOwner, public IAttemptEnd {
public:
    // Progress and reasons for a status line or a terminal; never adds to the log.
    virtual void ReportUpload(EUploadReport report, const CUploadProgress& progress) = 0;

protected:
    ~IUploadOwner() = default;
};
