/*
 * Masks secrets in text that arrives in pieces. AddSecret keeps the secrets longest first. Take
 * replaces each full occurrence with a fixed mask and holds back a tail that could still begin a
 * secret. Flush hands that tail back unmasked once no more text follows.
 */
#include "cli/SecretMask.h"

#include <algorithm>

namespace {

constexpr const char* MASK = "****";

} // namespace

void CSecretMask::AddSecret(const std::string& strSecret) {
    // Empty and repeated secrets are ignored, so the list holds each secret once.
    if (strSecret.empty() ||
        std::find(m_secrets.begin(), m_secrets.end(), strSecret) != m_secrets.end())
        return;
    m_secrets.push_back(strSecret);
    // Where two overlap at one place, the longer one is masked whole.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string CSecretMask::Take(const std::string& strText) {
    // The tail held by the previous call is joined in front, so a secret cut across two texts is
    // matched whole.
    const std::string text = m_strHeld + strText;
    m_strHeld.clear();
    if (m_secrets.empty())
        return text;
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string* pFound = nullptr;
        for (const std::string& secret : m_secrets)
            if (text.compare(at, secret.size(), secret) == 0) {
                pFound = &secret;
                break;
            }
        if (pFound != nullptr) {
            shown += MASK;
            at += pFound->size();
            continue;
        }
        // The rest of the text begins a secret: the next text may complete it.
        const std::size_t rest = text.size() - at;
        const bool begins =
            std::any_of(m_secrets.begin(), m_secrets.end(), [&](const std::string& secret) {
                // Only a proper prefix of a secret is held: with the secret "abc", the text "xab"
                // shows "x" and holds "ab", and a following "c!" then shows "****!".
                return rest < secret.size() && secret.compare(0, rest, text, at, rest) == 0;
            });
        if (begins) {
            m_strHeld = text.substr(at);
            break;
        }
        shown += text[at++];
    }
    return shown;
}

std::string CSecretMask::Flush() {
    std::string held;
    held.swap(m_strHeld);
    return held;
}
