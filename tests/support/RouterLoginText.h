#pragma once
// What the simulated router says during a login, as the log shows it.
#include <string>

inline const std::string kBanner = "\r\nQRV508 firmware loader\r\n\r\nUSER_ID: ";
inline const std::string kPasswordPrompt = "\r\nPassword: ";
