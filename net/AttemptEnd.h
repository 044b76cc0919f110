#pragma once
// The end of a login or an upload, told apart from everything else: it comes once, after the
// attempt's last report, and nothing of the attempt is reported after it.
class IAttemptEnd {
public:
    // The window gives the operator the controls back; the command line ends the router.
    virtual void AttemptEnded() = 0;

protected:
    ~IAttemptEnd() = default;
};
