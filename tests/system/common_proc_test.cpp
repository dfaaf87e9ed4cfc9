/*
 * Checks the process that averages frame times, runs command files and passes activation on to the
 * sound device. The fixture calls register_common_cvars around each test, and g_fps then decides
 * whether update_frame_statistics records anything. Command files are written to a temporary
 * folder and judged by a counting command and by the log, activation by a device that notes its
 * calls.
 */
#include "system/common_proc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/sound_device.h"
#include "sound/sound_system.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "system/cvar.h"

namespace zarel {
namespace {

class common_proc_test : public ::testing::Test {
protected:
    // The process member is constructed before SetUp runs, so it exists before its variables are
    // registered.
    void SetUp() override { register_common_cvars(1); }
    void TearDown() override { register_common_cvars(2); }

    static void set(const char* name, const char* value) { cvar_set_value(find_cvar(name), value); }

    // Sets the frame time once and runs the statistics count times, as if that many frames of
    // equal length had passed.
    void frames(int count, double seconds)
    {
        process.frame_time = seconds;
        for (int i = 0; i < count; ++i)
            process.update_frame_statistics();
    }

    common_proc_t process;
};

TEST_F(common_proc_test, runs_before_ordinary_processes_and_registers_its_variables_archived)
{
    EXPECT_EQ(process.priority, -100);
    EXPECT_STREQ(process.name(), "[common_proc]");
    for (const char* name : {"g_fps", "g_texture_usage_stats"}) {
        cvar_t* variable = find_cvar(name);
        ASSERT_NE(variable, nullptr) << name;
        EXPECT_STREQ(cvar_value_string(variable), "0");
        EXPECT_TRUE(variable->archive);
        EXPECT_EQ(variable->save_group, 0);
    }
}

TEST_F(common_proc_test, average_frame_time_counts_unwritten_slots_as_zero)
{
    set("g_fps", "1");
    // The ring has 100 slots. Fifty frames of 0.02 give 50 * 0.02 / 100 = 0.01; fifty more fill
    // it, the average reaches 0.02 and the index wraps to 0.
    frames(50, 0.02);
    EXPECT_NEAR(process.average_frame_time(), 0.01f, 1e-6);
    frames(50, 0.02);
    EXPECT_NEAR(process.average_frame_time(), 0.02f, 1e-6);
    EXPECT_EQ(process.frame_time_index(), 0u);

    // Switched off, the statistics stand still; switched on, the ring goes on.
    set("g_fps", "0");
    frames(10, 0.05);
    EXPECT_NEAR(process.average_frame_time(), 0.02f, 1e-6);
    EXPECT_EQ(process.frame_time_index(), 0u);
    set("g_fps", "1");
    frames(10, 0.04);
    EXPECT_EQ(process.frame_time_index(), 10u);
    // Ten slots now hold 0.04 and ninety still hold 0.02: (0.4 + 1.8) / 100 = 0.022. Any 0.05
    // stored while switched off would raise this.
    EXPECT_NEAR(process.average_frame_time(), 0.022f, 1e-6);
}

// The handler receives only its context, so the count is kept outside the test, which must set it
// to 0 before use.
int32_t counted_runs = 0;
int32_t count_command(command_context_t&)
{
    ++counted_runs;
    return command_done;
}

TEST_F(common_proc_test, command_files_run_their_lines_and_report_what_failed)
{
    test::native_root_t root;
    console_command_t command = {"common_proc_count", count_command};
    register_command(&command, command_queue_immediate);
    test::temp_folder_t folder;
    test::write_text_file(folder / "empty.cfg", "");
    test::write_text_file(folder / "two.cfg", "common_proc_count\n# not this\ncommon_proc_count\n");

    counted_runs = 0;
    // An empty file has no line to run and still counts as success.
    EXPECT_TRUE(process.run_command_file((folder / "empty.cfg").c_str()));
    EXPECT_TRUE(process.run_command_file((folder / "two.cfg").c_str()));
    EXPECT_EQ(counted_runs, 2);

    test::recording_handler_t log;
    std::string missing = folder / "missing.cfg";
    EXPECT_FALSE(process.run_command_file(missing.c_str()));
    EXPECT_TRUE(log.has("Failed to open '" + missing + "'", 3));
    // The console keeps a pointer to this local record, so it must be taken out before the test
    // returns.
    unregister_command(&command);
}

// A sound device that only records what it was asked.
struct recording_sound_device_t : sound_device_t {
    recording_sound_device_t() : sound_device_t("rec") {}
    // There is no hardware to start, so the device only marks itself running and reports success.
    bool init() override
    {
        state = HW_DEVICE_RUNNING;
        return true;
    }
    void shutdown() override { state = HW_DEVICE_SHUT_DOWN; }
    void suspend() override { calls.push_back("suspend"); }
    void resume() override { calls.push_back("resume"); }
    const char* system_name() const override { return "recording"; }
    const char* hardware_name() const override { return "none"; }
    void commit() override {}
    void set_listener() override {}
    sound::buffer_t* create_sample(const char*, uint32_t) override { return nullptr; }
    void destroy_sample(sound::buffer_t*) override {}
    std::vector<std::string> calls;
};

TEST_F(common_proc_test, activation_resumes_the_sound_device_and_deactivation_suspends_it)
{
    // With no device selected there is nothing to suspend, and the call must still succeed.
    EXPECT_TRUE(process.set_active(false)) << "without a sound device";
    recording_sound_device_t device;
    ASSERT_TRUE(sound_select_device(&device));
    EXPECT_TRUE(process.set_active(false));
    EXPECT_TRUE(process.set_active(true));
    EXPECT_EQ(device.calls, (std::vector<std::string>{"suspend", "resume"}));
    // The device is a local of this test, so it is deselected before it is destroyed.
    sound_select_device(nullptr);
}

}  // namespace
}  // namespace zarel
