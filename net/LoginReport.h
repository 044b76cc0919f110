#pragma once
// How a login attempt went. The router's own words are in the log already.
#include "platform/WinTypes.h"

enum class ELoginReport : BYTE {
    Connected,     // the connection is up and "Login ..." is in the log
    CreateFailed,  // no socket could be made; the code is the socket error
    ConnectFailed, // the code is the one logged after "Connect error"
    Refused,       // the router answered the login with an error
    Cancelled,     // a prompt was not answered
    Lost,          // the connection failed while the login went on
    TimedOut,      // "Timeout !!"
};
