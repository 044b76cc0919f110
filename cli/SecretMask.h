#pragma once
// The router's text on its way to standard output and the log files, with every password sent
// to it shown as "****": a router whose terminal echoes what it is sent says the password
// back. A password may arrive cut across two texts, so an end of a text that could begin one
// is held back until the next text, or until Flush.
#include <string>
#include <vector>

class CSecretMask {
public:
    // From now on this text is masked too; an empty one masks nothing.
    void AddSecret(const std::string& strSecret);
    // The text that can be shown now, the secrets masked.
    std::string Take(const std::string& strText);
    // What is held back, as it is: nothing follows it.
    std::string Flush();

private:
    std::vector<std::string> m_secrets;
    std::string m_strHeld;
};
