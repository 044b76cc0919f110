#pragma once
// Router text bound for a terminal. The router's words reach standard output as the log shows
// them; on a terminal, though, escape sequences in them would move the cursor, retitle the
// window or worse, so every control character but CR, LF and TAB is shown as \xNN instead.
#include <string>
#include <string_view>

std::string EscapeForTerminal(std::string_view text);
