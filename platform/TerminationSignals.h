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

// The first thing the process does: the three signals are held back, to wait until a catch
// takes them or Release lets them act as before, so that none arriving before the program is
// ready to end cleanly can end it half-way.
void HoldTerminationSignals();
// While the process waits for input that may never come (a list on standard input), held
// signals would leave it deaf: they act as before while bThrough, and are held again after.
void LetTerminationSignalsThrough(bool bThrough);
// From now on the three signals go to pListener (one listener at a time); those held until now
// come first. FALSE when they cannot be caught; they then end the process as before.
BOOL CatchTerminationSignals(ISignalListener* pListener);
// Delivers at once the signals caught and not delivered yet, outside the event loop.
void DeliverCaughtSignals();
// The signals end the process again, as before the catch or the hold; or, without
// bLetThrough, they are held until the process ends, which has already said how it ends.
void ReleaseTerminationSignals(BOOL bLetThrough = TRUE);
