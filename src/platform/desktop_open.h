// Opening a web address in the desktop's browser: the game window is
// iconified and the desktop's URL opener started from an argument vector,
// never through a shell, and not waited for.
#pragma once

#include <string>
#include <vector>

namespace zarel {

struct native_window_t;

// The desktop's URL opener.
constexpr const char* desktop_url_opener = "xdg-open";

// The opener's argument vector with the address as its one argument; empty,
// with the reason in `error`, unless the address is an http or https one
// without blanks or control characters.
std::vector<std::string> desktop_open_url_arguments(const char* url, std::string& error);

// Iconifies the window (when given) and starts the opener. False, with the
// reason in `error`, when the address is refused or the opener cannot start.
bool desktop_open_url(native_window_t* window, const char* url, std::string& error);

}  // namespace zarel
