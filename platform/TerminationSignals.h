#pragma once
// SIGINT, SIGTERM and SIGHUP handled on the UI thread instead of ending the process: each one
// that arrives reaches the listener through the event loop, between two handlers, never inside
// one, so that the program can end what it has begun and say so.
#include "platform/WinTypes.h"

class ISignalListener {
public:
    virtual void OnSignal(int nSignal) = 0;

protected:
    ~ISignalListener() = default;
};

// From now on the three signals go to pListener (one listener at a time). FALSE when they
// cannot be caught; they then end the process as before.
BOOL CatchTerminationSignals(ISignalListener* pListener);
// The signals end the process again, as before the catch.
void ReleaseTerminationSignals();
