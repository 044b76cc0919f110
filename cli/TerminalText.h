#pragma once
// Router text bound for a terminal. The router's words reach standard output as the log shows
// them; on a terminal, though, escape sequences in them would move the cursor, retitle the
// window or worse, so every control character but CR, LF and TAB is shown as \xNN instead. A
// valid UTF-8 sequence is one character: it goes out whole, unless it encodes a C1 control. A
// byte outside any valid sequence is a character of its own, and escaped if it is a control
// in an 8-bit terminal's eyes (0x80 to 0x9F).
#include <string>
#include <string_view>

std::string EscapeForTerminal(std::string_view text);
