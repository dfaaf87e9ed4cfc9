// The editor's start without a display logs that its dialogs cannot show;
// the tests that start the editor expect that line exactly when there is
// no display for GTK.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace zarel::test {

inline constexpr const char* editor_no_display_line =
    "[Editor] No display for the editor's dialogs: every dialog answers Cancel and every question No.";

inline bool has_display()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

// The lines with the editor's line added where it starts without a display.
inline std::vector<std::string> with_editor_start(std::vector<std::string> lines)
{
    if (!has_display())
        lines.push_back(editor_no_display_line);
    return lines;
}

}  // namespace zarel::test
