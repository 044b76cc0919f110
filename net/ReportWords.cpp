/*
 * Turns raw values into the short phrases the operator reads. Each function formats one value into
 * a new CString and keeps no state, so the functions may be called in any order and from either
 * caller.
 */
#include "net/ReportWords.h"

#include "platform/WinSock.h"

#include <cctype>
#include <cstring>

CString DottedAddress(DWORD dwAddress) {
    CString text;
    text.Format("%u.%u.%u.%u", static_cast<unsigned>(dwAddress >> 24),
                static_cast<unsigned>((dwAddress >> 16) & 0xFF),
                static_cast<unsigned>((dwAddress >> 8) & 0xFF),
                static_cast<unsigned>(dwAddress & 0xFF));
    return text;
}

CString GroupedNumber(ULONGLONG nValue) {
    CString digits;
    digits.Format("%llu", static_cast<unsigned long long>(nValue));
    CString grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of digits still to come, itself included, is
        // a multiple of three: "1720313" gets commas before indexes 1 and 4, giving "1,720,313".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

CString SocketErrorWords(int nCode) {
    switch (nCode) {
    case WSAECONNREFUSED:
        return "refused, nothing listens on port 23";
    case WSAETIMEDOUT:
        return "no answer";
    case WSAEHOSTUNREACH:
        return "host unreachable";
    case WSAENETUNREACH:
        return "network unreachable";
    case WSAEACCES:
        return "access denied";
    case WSAEADDRINUSE:
        return "address in use";
    default:
        break;
    }
    // Other codes are 10000 + errno.
    CString text;
    // Codes just above 10000 are mapped back to an errno value for strerror, so 10013 reads as
    // strerror(13); any other code falls back to its number.
    if (nCode > 10000 && nCode < 10000 + 4096)
        text = std::strerror(nCode - 10000);
    else
        text.Format("error %d", nCode);
    // Only the first letter is lowered, so that the words can stand in the middle of a sentence.
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

CString DurationWords(ULONGLONG nMilliseconds) {
    CString text;
    // Rounded to the nearest tenth of a second: 10950 ms gives 110 tenths, "11.0 s". From 600
    // tenths on, the result is minutes and whole seconds: 125000 ms gives 1250 tenths, "2 min 05
    // s".
    const unsigned long long tenths = (nMilliseconds + 50) / 100;
    if (tenths < 600)
        text.Format("%llu.%llu s", tenths / 10, tenths % 10);
    else
        text.Format("%llu min %02llu s", tenths / 600, (tenths / 10) % 60);
    return text;
}
