// The desktop's dialog back end for a test: GTK on the display DISPLAY
// names, else on an Xvfb of the test program's own, so that the dialog tests
// run where no desktop is (CI). GTK keeps its connection to the display it
// opened first, so the server lives until the program ends.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/gtk_dialog_backend.h"
#include "support/xvfb_server.h"

namespace zarel::test {

// Null (the test skips) when no display is named and Xvfb cannot start one.
inline std::unique_ptr<dialog_backend_t> make_test_gtk_backend()
{
    const char* named = std::getenv("DISPLAY");
    if (!named || !*named) {
        static xvfb_server_t server;
        if (server.name().empty())
            return nullptr;
        setenv("DISPLAY", server.name().c_str(), 1);
    }
    return make_gtk_dialog_backend();
}

inline constexpr const char* no_test_display = "GTK found no display, and Xvfb could not start one";

}  // namespace zarel::test
