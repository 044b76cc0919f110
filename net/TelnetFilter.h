#pragma once
// The router's login text as a telnet daemon sends it. Nothing changes until the router sends
// its first IAC byte: from then on the connection is taken as telnet, every option the router
// offers or asks for is refused, once, as a plain terminal would; its commands and
// subnegotiations are taken out of the text, IAC IAC is one 0xFF byte and CR NUL one CR.
#include "platform/WinTypes.h"

#include <bitset>
#include <string>

class CTelnetFilter {
public:
    // A new connection starts as plain text.
    void Reset();

    // One read of the router's bytes, in order: their text is appended to strText, the
    // refusals they call for to strReply. A command may continue in the next read.
    void Take(const char* pData, int nLength, std::string& strText, std::string& strReply);

    // The router has sent an IAC on this connection.
    bool IsTelnet() const { return m_bTelnet; }

    // An answer as it must go out on this connection: a 0xFF byte doubled once telnet is spoken.
    std::string Escape(const std::string& strAnswer) const;

private:
    enum EState : BYTE {
        STATE_TEXT,
        STATE_AFTER_CR,
        STATE_COMMAND, // after IAC
        STATE_OPTION,  // after IAC and one of WILL, WONT, DO, DONT
        STATE_SUB,     // inside IAC SB ... IAC SE
        STATE_SUB_IAC, // an IAC inside a subnegotiation
    };

    void TakeCommand(BYTE nByte, std::string& strText);
    void TakeOption(BYTE nOption, std::string& strReply);

    bool m_bTelnet = false;
    EState m_eState = STATE_TEXT;
    BYTE m_nVerb = 0;
    std::bitset<256> m_refusedDo;   // WONT sent
    std::bitset<256> m_refusedWill; // DONT sent
};
