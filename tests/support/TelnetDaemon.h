#pragma once
// A telnet daemon we did not write, Debian's, on port 23 of one address of the test's own
// network namespace, running a small login program that says what the simulated router says
// (its banner and "USER_ID: ", "Password: ", "Welcome." and "QRV508> "), takes any answers
// and notes them. The daemon and what it starts end with the object.
#include <sys/types.h>

#include <string>

class TelnetDaemon {
public:
    enum class Kind {
        Inetutils, // inetutils-telnetd, started by inetutils-inetd
        Busybox,   // busybox telnetd, in the foreground
    };

    // echoPassword: the login program turns the terminal's echo on for the password, as a
    // careless one might; otherwise off, as a login program should.
    TelnetDaemon(Kind kind, std::string address, bool echoPassword = false);
    ~TelnetDaemon();
    TelnetDaemon(const TelnetDaemon&) = delete;
    TelnetDaemon& operator=(const TelnetDaemon&) = delete;

    // The daemon's programs are on this machine; else, which one is missing.
    static bool Installed(Kind kind, std::string* missing);

    // Starts it and waits until port 23 of the address is taken. False with the reason.
    bool Start(std::string* why);

    // The user ID and password the login program read, each on a line, once it has read both.
    std::string Answers() const;
    // What the daemon wrote on its standard output and error.
    std::string Output() const;

private:
    Kind m_kind;
    std::string m_address;
    bool m_echoPassword;
    std::string m_folder;
    pid_t m_pid = -1;
};
