// The desktop's URL opener gets the address as one argument, never through
// a shell, and only http and https addresses at all.
#include "platform/desktop_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarel {
namespace {

TEST(desktop_open, the_address_is_one_argument_of_the_opener_and_only_the_web_is_opened)
{
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/trovik?a=1&b=2", true},
        {"http://example.org/$(touch${IFS}x);`id`|'\"", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"HTTP://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--x", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        const std::string shown = c.url ? c.url : "(null)";
        std::string error;
        const std::vector<std::string> arguments = desktop_open_url_arguments(c.url, error);
        if (c.opened) {
            EXPECT_EQ(arguments, (std::vector<std::string>{desktop_url_opener, c.url})) << shown;
            EXPECT_TRUE(error.empty()) << shown;
        } else {
            EXPECT_TRUE(arguments.empty()) << shown;
            EXPECT_FALSE(error.empty()) << shown;
            // Refused before anything starts.
            std::string again;
            EXPECT_FALSE(desktop_open_url(nullptr, c.url, again)) << shown;
            EXPECT_EQ(again, error) << shown;
        }
    }
}

}  // namespace
}  // namespace zarel
