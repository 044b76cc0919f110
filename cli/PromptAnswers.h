#pragma once
// The answers to the router's prompts on the command line: given beforehand (the user ID by
// --user, the password from a file or the environment, never from an argument that other users
// can read), else typed on the terminal, the password without echo.
#include <string>

class CPromptAnswers {
public:
    void SetUser(const std::string& strUser);
    void SetPassword(const std::string& strPassword);
    // The first line of the file, without its line end. False, with the reason, when it
    // cannot be read, holds no password, or its first line is too long to be one.
    bool ReadPasswordFile(const std::string& strPath, std::string& strWhy);
    // What the operator should hear about the answers once the run goes ahead ("" if nothing):
    // a password file that others can read.
    const std::string& Warning() const { return m_strWarning; }
    // MOVARAN_PASSWORD, when set and no password was given otherwise. False, with the
    // reason, when it is set but empty.
    bool TakePasswordFromEnvironment(std::string& strWhy);
    // Asks on the terminal, now, for each answer not given beforehand. One the operator does
    // not give is remembered as such: every router that asks for it fails with the reason.
    void AskMissing();

    // Whether the answer was given beforehand, so that nothing is asked on the terminal.
    bool Given(const std::string& strLabel) const;
    // The answer to the prompt with this label. False, with the reason, when none is given and
    // there is no terminal to ask on, or the operator gives none.
    bool Answer(const std::string& strLabel, std::string& strAnswer, std::string& strWhy) const;

private:
    bool m_bUser = false;
    std::string m_strUser;
    bool m_bPassword = false;
    std::string m_strPassword;
    // Why the terminal gave no answer, once asked.
    std::string m_strUserWhy;
    std::string m_strPasswordWhy;
    std::string m_strWarning;
};

// The login's two prompts.
inline constexpr const char* PROMPT_USER_ID = "User ID :";
inline constexpr const char* PROMPT_PASSWORD = "Password :";
// The longest password line read from a file.
inline constexpr std::size_t MAX_PASSWORD_LINE = 4096;
