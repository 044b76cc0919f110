#pragma once
// What a search tells its owner besides the log: its answer.
#include "net/LogOwner.h"

class ISearchOwner : public ILogOwner {
public:
    // Exactly once a search: the first router that answered, or 0 when none did by the end of
    // the search window. The address comes in network byte order, as a socket address holds it.
    virtual void ShowFoundAddress(DWORD dwAddress) = 0;

protected:
    ~ISearchOwner() = default;
};
