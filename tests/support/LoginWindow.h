#pragma once
// The main window as the login tests see it: the operator types the router's address and
// presses Update; the log and the controls show what happened.
#include "tests/support/DialogDriver.h"
#include "tests/support/MainWindowState.h"
#include "ui/FirmwareDlg.h"

#include <string>

// The log's opening lines once the connection stands.
inline const std::string kLoginStarted = "Connecting ...\r\nLogin ...\r\n";

inline void PressUpdate(QWidget* window, const char* address) {
    movaran::test::TypeInto(window, IDC_ADDRESS, address);
    movaran::test::Click(window, IDC_UPDATE);
}

inline std::string Log(QWidget* window) {
    return movaran::test::Text(window, IDC_LOG);
}

// The attempt is over and nothing of it is left running: no timer, no connection.
inline bool LoginQuiet(const CFirmwareDlg& dlg) {
    return dlg.m_loginSocket.m_timer.m_nTimerId == 0 &&
           dlg.m_loginSocket.m_hSocket == INVALID_SOCKET;
}
