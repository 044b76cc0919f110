#pragma once
// The main window as the search tests see it: its log, its address field, its controls and
// the discovery socket's queue.
#include "tests/support/MainWindowState.h"
#include "tests/support/DialogDriver.h"
#include "ui/FirmwareDlg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/socket.h>

inline std::string Log(QWidget* window) {
    return movaran::test::Text(window, IDC_LOG);
}

inline std::string Field(QWidget* window) {
    return movaran::test::AddressText(window, IDC_ADDRESS).toStdString();
}

// Runs the event loop for the given time.
inline void Pump(int milliseconds) {
    movaran::test::WaitFor([] { return false; }, milliseconds);
}

// No datagram waits on the socket: all that came has been read (and handled, as reading and
// handling happen in one notification).
inline bool NothingWaiting(const CAsyncSocket& socket) {
    char byte;
    return recv(socket.m_hSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

inline std::uint16_t LocalPort(const CAsyncSocket& socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(socket.m_hSocket, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

// What the window holds before the search: an address of the operator's and an earlier line.
inline const char* const kEarlierAddress = "1.2.3.4";
inline void FillBeforeSearch(CFirmwareDlg& dlg, QWidget* window) {
    movaran::test::TypeInto(window, IDC_ADDRESS, kEarlierAddress);
    dlg.AppendLine("an earlier line");
    ASSERT_EQ(Log(window), "an earlier line\r\n");
    ASSERT_EQ(Field(window), kEarlierAddress);
}

// Clicks Search: the window goes Busy and the log is empty at once.
inline void PressSearch(QWidget* window) {
    movaran::test::Click(window, IDC_SEARCH);
    EXPECT_EQ(Log(window), "");
    EXPECT_EQ(StatesOf(window), kBusy);
}
