/*
 * StatesOf reads each control's enabled flag into a ControlStates, which compares memberwise and
 * prints in readable form so an assertion can show a mismatch; kIdle and kBusy are the two
 * patterns the tests expect.
 */
#pragma once
// The enabled state of the main window's four controls, as the operator sees them.
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <ostream>

struct ControlStates {
    bool address, search, update, exit;
    bool operator==(const ControlStates&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ControlStates& s) {
    return out << "{address " << s.address << ", search " << s.search << ", update " << s.update
               << ", exit " << s.exit << "}";
}

inline ControlStates StatesOf(QWidget* window) {
    using movaran::test::Control;
    return {Control(window, IDC_ADDRESS)->isEnabled(), Control(window, IDC_SEARCH)->isEnabled(),
            Control(window, IDC_UPDATE)->isEnabled(), Control(window, IDOK)->isEnabled()};
}

inline constexpr ControlStates kIdle{true, true, true, true};
// While busy, only the control under IDOK, the exit button, stays enabled.
inline constexpr ControlStates kBusy{false, false, false, true};
