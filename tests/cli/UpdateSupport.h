#pragma once
// What the update tests check the program's output and the routers against.
#include "ProgramRun.h"

#include <memory>
#include <string>
#include <vector>

// The summary lines on standard error, after "Summary:".
std::vector<std::string> SummaryLines(const std::string& err);

// A summary line's start: address, outcome and bytes; the time varies.
std::string SummaryStart(const std::string& address, const std::string& reason,
                         unsigned long bytes);

// The text as standard output shows it when more than one router writes: every line, the
// last one too if unfinished, starts with the router's address.
std::string Prefixed(const std::string& address, const std::string& text);

// The router saved the embedded image, byte for byte.
bool ImageArrivedWhole(const SimProcess& router);

// The window's log of one update of a simulated router (started with these options), as the
// operator sees it, answering admin / admin.
std::string WindowLog(const std::string& address, const std::vector<std::string>& simOptions = {},
                      bool finishes = true);

// A file holding the content, in the test's temporary folder.
std::string PasswordFile(const std::string& name, const std::string& content);

// One simulated router per address, all started with the same options, serving when it returns.
std::vector<std::unique_ptr<SimProcess>>
StartSimProcesses(const std::vector<std::string>& addresses,
                  const std::vector<std::string>& options = {});
