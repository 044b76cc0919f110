/*
 * Gathers the run's target addresses: each command-line address, then each line of the --targets
 * file, or of standard input when that is "-", goes through one CCollector that parses it, rejects
 * any address AddressProblem objects to, and drops repeats with a warning. The first bad entry
 * stops collection with a reason naming where it came from, and addresses collected before it stay
 * in the caller's vector. The host's broadcast addresses are looked up once, when the collector is
 * built.
 */
#include "cli/TargetList.h"

#include "net/ReportWords.h"
#include "platform/HostAddresses.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

constexpr const char* UTF8_BOM = "\xEF\xBB\xBF";

// Strips leading and trailing whitespace; an all-whitespace line gives an empty string, which
// ReadList skips.
std::string Trimmed(const std::string& strText) {
    const char* const SPACE = " \t\r\n\v\f";
    const std::size_t first = strText.find_first_not_of(SPACE);
    if (first == std::string::npos)
        return {};
    return strText.substr(first, strText.find_last_not_of(SPACE) - first + 1);
}

bool ParseAddress(const std::string& strText, DWORD& dwAddress) {
    in_addr address{};
    // inet_pton with AF_INET takes only the four-part dotted decimal form, so shorthands such as
    // "10.1" are rejected.
    if (inet_pton(AF_INET, strText.c_str(), &address) != 1)
        return false;
    // Kept in host order, so that AddressProblem's shifts and the broadcast comparison see the
    // octets as written.
    dwAddress = ntohl(address.s_addr);
    return true;
}

std::vector<DWORD> OwnBroadcasts() {
    std::vector<DWORD> broadcasts;
    for (const in_addr& address : HostBroadcastAddresses())
        broadcasts.push_back(ntohl(address.s_addr));
    return broadcasts;
}

class CCollector {
public:
    CCollector(std::vector<DWORD>& addresses, std::vector<std::string>& warnings)
        : m_addresses(addresses), m_warnings(warnings), m_broadcasts(OwnBroadcasts()) {}

    // where: how the operator finds the address again ("ADDRESS", "FILE line 3").
    bool Add(const std::string& strText, const std::string& strWhere, std::string& strWhy) {
        DWORD dwAddress = 0;
        if (!ParseAddress(strText, dwAddress)) {
            strWhy = strWhere + ": not an IPv4 address: " + strText;
            return false;
        }
        const std::string problem = AddressProblem(dwAddress, m_broadcasts);
        if (!problem.empty()) {
            strWhy = strWhere + ": not a router's address: " + strText + " (" + problem + ")";
            return false;
        }
        // A repeat keeps its first position and is not an error, only a warning.
        if (std::find(m_addresses.begin(), m_addresses.end(), dwAddress) != m_addresses.end()) {
            m_warnings.push_back(DottedAddress(dwAddress) +
                                 " is given more than once; it is updated once");
            return true;
        }
        m_addresses.push_back(dwAddress);
        return true;
    }

private:
    std::vector<DWORD>& m_addresses;
    std::vector<std::string>& m_warnings;
    const std::vector<DWORD> m_broadcasts;
};

bool ReadList(std::istream& in, const std::string& strName, CCollector& collector,
              std::string& strWhy) {
    std::string line;
    // Blank and comment lines are counted too, so a reported number matches the line in the file.
    for (int nLine = 1; std::getline(in, line); ++nLine) {
        // Some editors start a UTF-8 file with a byte-order mark; it is no part of the address.
        if (nLine == 1 && line.rfind(UTF8_BOM, 0) == 0)
            line.erase(0, std::strlen(UTF8_BOM));
        const std::size_t comment = line.find('#');
        const std::string text =
            Trimmed(comment == std::string::npos ? line : line.substr(0, comment));
        if (text.empty())
            continue;
        if (!collector.Add(text, strName + " line " + std::to_string(nLine), strWhy))
            return false;
    }
    // Only bad() marks a read error; the normal end of input sets eof and fail, so testing fail()
    // would reject every list.
    if (in.bad()) {
        strWhy = "cannot read " + strName + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

std::string AddressProblem(DWORD dwAddress, const std::vector<DWORD>& broadcasts) {
    if (dwAddress == 0xFFFFFFFFu)
        return "the broadcast address";
    if ((dwAddress >> 24) == 0)
        return "the unspecified network 0.0.0.0/8";
    if ((dwAddress >> 28) == 0xE)
        return "multicast";
    if ((dwAddress >> 28) == 0xF)
        return "reserved";
    if (std::find(broadcasts.begin(), broadcasts.end(), dwAddress) != broadcasts.end())
        return "the broadcast address of one of this machine's networks";
    return {};
}

bool CollectTargets(const CCommandLine& commandLine, std::vector<DWORD>& addresses,
                    std::vector<std::string>& warnings, std::string& strWhy) {
    // One collector for both sources, so an address given both on the command line and in the list
    // counts as a repeat.
    CCollector collector(addresses, warnings);
    for (const std::string& text : commandLine.m_addressTexts)
        if (!collector.Add(text, "ADDRESS", strWhy))
            return false;
    if (commandLine.m_strTargets.empty())
        return true;
    if (commandLine.m_strTargets == "-")
        return ReadList(std::cin, "standard input", collector, strWhy);
    std::ifstream list(commandLine.m_strTargets);
    if (!list) {
        strWhy = "cannot read the targets file " + commandLine.m_strTargets + ": " +
                 std::strerror(errno);
        return false;
    }
    return ReadList(list, commandLine.m_strTargets, collector, strWhy);
}
