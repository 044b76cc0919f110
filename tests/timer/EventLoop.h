#pragma once
#include <functional>

// Runs the event loop for about this long.
void RunEventLoopFor(int ms);
// Runs the event loop until the condition holds; FALSE if it still fails after timeoutMs.
bool RunEventLoopUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
