// The program's global state before its entry point runs, and its tear-down
// at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/console.h"
#include "system/console_log_handler.h"
#include "system/cvar.h"
#include "system/log_file_handler.h"
#include "system/memory_server.h"
#include "system/message_handler.h"
#include "system/process.h"
#include "system/worker_pool.h"
#include "ufs/fs.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// What each registry held when the program came up, taken by a test
// environment: after every global of the program is made and before any
// test (or any start-up code) has run.
struct registry_state_t {
    const char* what;
    bool empty;
};

std::vector<registry_state_t> state_at_start;

class startup_snapshot_t : public ::testing::Environment {
public:
    void SetUp() override
    {
        bool no_unit_system = true;
        for (uint32_t i = 0; i < unit_system_count; ++i)
            no_unit_system = no_unit_system && unit_system_from_index(i) == nullptr;
        state_at_start = {
            {"console variables", cvar_list_head() == nullptr},
            {"console commands", command_list_head() == nullptr},
            {"processes", process_list().empty()},
            {"message handlers", message_handler_count() == 0},
            {"console log handler", !console_log_handler_exists()},
            {"log file handler", current_log_file_handler() == nullptr},
            {"unit systems", no_unit_system && get_default_unit_system() == nullptr},
            {"deferred unit queue", deferred_unit_queue() == nullptr},
            {"resource-tie handler", get_resource_tie_handler() == nullptr},
            {"memory server", current_memory_server() == nullptr},
            {"root device", fs_root_device() == nullptr},
        };
    }
};

[[maybe_unused]] const auto* const snapshot = ::testing::AddGlobalTestEnvironment(new startup_snapshot_t);

TEST(static_state_threads, nothing_is_registered_before_the_entry_point)
{
    ASSERT_FALSE(state_at_start.empty());
    for (const registry_state_t& state : state_at_start)
        EXPECT_TRUE(state.empty) << state.what << " held something before the first test";
}

TEST(static_state_threads, records_made_as_constants_stand_complete)
{
    static constinit cvar_t variable = make_cvar("static_probe", "12345678901234567890", CVAR_INT, 1, 2);
    EXPECT_STREQ(variable.name, "static_probe");
    EXPECT_STREQ(variable.default_text, "12345678901234567890");
    EXPECT_EQ(variable.hash, 0u);  // not registered by being made

    // Texts longer than their fields are cut to fit, terminator included.
    static constinit cvar_t long_name = make_cvar("a_console_variable_name_longer_than_its_field", nullptr, 0, 0, 0);
    EXPECT_EQ(std::string(long_name.name), std::string("a_console_variable_name_longer_than_its_field", 31));
    EXPECT_STREQ(long_name.default_text, "");

    static constinit string_dyn_t empty;
    EXPECT_TRUE(empty.uses_shared_empty());
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
}

// Writes its name to the error stream when it goes, still registered.
class exit_witness_t : public message_handler_t {
public:
    explicit exit_witness_t(const char* name) : name_(name) {}
    ~exit_witness_t() override { std::fprintf(stderr, "%s gone (%s)\n", name_, registered() ? "listed" : "unlisted"); }
    void receive(const std::string&, int) override {}

private:
    const char* name_;
};

exit_witness_t& first_witness()
{
    static exit_witness_t witness("first");
    return witness;
}

exit_witness_t& second_witness()
{
    static exit_witness_t witness("second");
    return witness;
}

// A run that makes function-local statics, uses the worker pool and keeps a
// heap text in a global record, then leaves through the exit routines: they
// run newest first, the handler list outlives the handlers that unregister
// from it, and nothing is left behind (the leak check would change the exit
// code).
TEST(static_state_threads, exit_routines_run_newest_first_and_leave_nothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            first_witness();
            second_witness();
            worker_threads_start();
            worker_threads_stop();
            static string_dyn_t title("a title that lives on the heap");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "second gone \\(listed\\)\n.*first gone \\(listed\\)\n");
}

}  // namespace
}  // namespace zarel
