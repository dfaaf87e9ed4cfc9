/*
 * Checks that an error report starts with the object's path in brackets, or NULL without an
 * object, at error level.
 */
#include "sound/object_error.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/file.h"

namespace zarel {
namespace {

TEST(report_object_error, names_the_object_and_logs_the_text_as_it_is)
{
    test::recording_handler_t log;
    file_t stream("/music/100%.ogg");
    report_object_error(&stream, "bad page %d", 3);
    report_object_error(nullptr, "no %s", "stream");
    report_object_error(&stream, "%s", "");
    // Percent signs in an argument, as in the path above, must come out unchanged and not be
    // formatted again.
    report_object_error(nullptr, "%s", "50% %s");
    for (const char* line : {"[/music/100%.ogg] bad page 3", "[NULL] no stream", "[/music/100%.ogg] ",
                             "[NULL] 50% %s"})
        EXPECT_TRUE(log.has(line, LOG_ERROR)) << line;
}

}  // namespace
}  // namespace zarel
