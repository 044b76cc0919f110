#pragma once
// What the login tells its owner besides the log and the prompts: how it goes, and then either
// the hand-over to the upload or the end of the attempt.
#include "net/AttemptEnd.h"
#include "net/LogOwner.h"
#include "net/LoginReport.h"
#include "net/PromptOwner.h"

class ILoginOwner : public ILogOwner, public IPromptOwner, public IAttemptEnd {
public:
    // The router's command prompt came: read the router's address and start the upload. The
    // attempt goes on with the upload, which ends it.
    virtual void StartUpload() = 0;
    // Progress and reasons for a status line or a terminal; never adds to the log.
    virtual void ReportLogin(ELoginReport report, int nCode) = 0;

protected:
    ~ILoginOwner() = default;
};
