/*
 * Strips telnet control from the router's bytes. Take runs a byte-by-byte state machine that holds
 * its state between reads, so that a command split across reads still parses. It hands command
 * bytes to TakeCommand and option bytes to TakeOption, which records each refusal it sends in one
 * of two bitsets. Reset must come before each new connection to clear the state, the telnet flag
 * and those sets. Escape relies on the same flag.
 */
#include "net/TelnetFilter.h"

namespace {

constexpr BYTE TELNET_IAC = 255;
constexpr BYTE TELNET_DONT = 254;
constexpr BYTE TELNET_DO = 253;
constexpr BYTE TELNET_WONT = 252;
constexpr BYTE TELNET_WILL = 251;
constexpr BYTE TELNET_SB = 250;
constexpr BYTE TELNET_SE = 240;

} // namespace

void CTelnetFilter::Reset() {
    *this = CTelnetFilter();
}

void CTelnetFilter::Take(const char* pData, int nLength, std::string& strText,
                         std::string& strReply) {
    for (int i = 0; i < nLength; ++i) {
        const BYTE nByte = static_cast<BYTE>(pData[i]);
        // Bytes before the first IAC pass through unchanged, NUL and CR among them. The IAC that
        // turns telnet on goes on into the switch in STATE_TEXT and opens a command there.
        if (!m_bTelnet) {
            if (nByte != TELNET_IAC) {
                strText += static_cast<char>(nByte);
                continue;
            }
            m_bTelnet = true;
        }
        switch (m_eState) {
        // A NUL right after CR is dropped, so CR NUL becomes one CR. Any other byte falls through
        // and is handled as ordinary text.
        case STATE_AFTER_CR:
            m_eState = STATE_TEXT;
            if (nByte == 0)
                break;
            [[fallthrough]];
        case STATE_TEXT:
            if (nByte == TELNET_IAC) {
                m_eState = STATE_COMMAND;
            } else {
                strText += static_cast<char>(nByte);
                if (nByte == '\r')
                    m_eState = STATE_AFTER_CR;
            }
            break;
        case STATE_COMMAND:
            TakeCommand(nByte, strText);
            break;
        case STATE_OPTION:
            TakeOption(nByte, strReply);
            break;
        case STATE_SUB:
            // Every byte of a subnegotiation is discarded until an IAC comes.
            if (nByte == TELNET_IAC)
                m_eState = STATE_SUB_IAC;
            break;
        case STATE_SUB_IAC:
            // IAC SE closes the subnegotiation, and IAC IAC is an escaped data byte that leaves it
            // open.
            if (nByte == TELNET_SE)
                m_eState = STATE_TEXT;
            else if (nByte == TELNET_IAC)
                m_eState = STATE_SUB;
            else
                // A subnegotiation left open ends at the next command, so that the text after
                // it is not lost.
                TakeCommand(nByte, strText);
            break;
        }
    }
}

void CTelnetFilter::TakeCommand(BYTE nByte, std::string& strText) {
    switch (nByte) {
    // IAC IAC puts one 0xFF byte into the text.
    case TELNET_IAC:
        strText += static_cast<char>(nByte);
        m_eState = STATE_TEXT;
        break;
    case TELNET_WILL:
    case TELNET_WONT:
    case TELNET_DO:
    case TELNET_DONT:
        m_nVerb = nByte;
        m_eState = STATE_OPTION;
        break;
    case TELNET_SB:
        m_eState = STATE_SUB;
        break;
    default:
        // Two-byte commands (NOP, GA, AYT, ...) carry nothing for the login.
        m_eState = STATE_TEXT;
        break;
    }
}

void CTelnetFilter::TakeOption(BYTE nOption, std::string& strReply) {
    m_eState = STATE_TEXT;
    // A refusal already sent is not sent again: the router's asking twice must not start a
    // loop. WONT and DONT agree with what a plain terminal does anyway.
    std::bitset<256>* pRefused = nullptr;
    BYTE nAnswer = 0;
    // DO is answered with WONT and WILL with DONT. WONT and DONT leave pRefused null and are not
    // answered.
    if (m_nVerb == TELNET_DO) {
        pRefused = &m_refusedDo;
        nAnswer = TELNET_WONT;
    } else if (m_nVerb == TELNET_WILL) {
        pRefused = &m_refusedWill;
        nAnswer = TELNET_DONT;
    }
    // If the router sends DO 24 twice, only the first one appends IAC WONT 24 to the reply.
    if (pRefused == nullptr || pRefused->test(nOption))
        return;
    pRefused->set(nOption);
    strReply += static_cast<char>(TELNET_IAC);
    strReply += static_cast<char>(nAnswer);
    strReply += static_cast<char>(nOption);
}

std::string CTelnetFilter::Escape(const std::string& strAnswer) const {
    // On a plain connection 0xFF is ordinary data and needs no escape.
    if (!m_bTelnet)
        return strAnswer;
    std::string escaped;
    for (const char c : strAnswer) {
        escaped += c;
        // Doubling makes the router read 0xFF as data, so "a\xFF\r" goes out as "a\xFF\xFF\r".
        if (static_cast<BYTE>(c) == TELNET_IAC)
            escaped += c;
    }
    return escaped;
}
