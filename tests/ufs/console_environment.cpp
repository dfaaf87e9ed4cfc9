// These suites read what the file layer logs from the console streams, so the
// console handler must exist as it does in a running program.
#include <gtest/gtest.h>

#include "system/console_log_handler.h"

namespace {

struct console_environment_t : ::testing::Environment {
    void SetUp() override { zarel::create_console_log_handler(); }
    void TearDown() override { zarel::destroy_console_log_handler(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new console_environment_t);

}  // namespace
