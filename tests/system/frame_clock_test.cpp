/*
 * Tests the time given to a frame, the timer beneath it, the description of the operating system
 * and the counting of heap memory. The frame clock keeps two records, one with the times as
 * measured and one with them held between a minimum and a maximum, and both exist only from
 * frame_clock_init to frame_clock_release. Timer, clock, system description and counters are state
 * of the whole process, so tests put back what they change or compare with a value taken at the
 * start. Log messages are collected by a recording_handler_t.
 */
#include "system/frame_clock.h"

#include <malloc.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry.h"
#include "support/temp_folder.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/process.h"
#include "system/system_info.h"
#include "system/system_memory.h"
#include "system/timer.h"

namespace zarel {
namespace {

using test::recording_handler_t;

TEST(frame_clock, clamps_each_frame_time_and_sums_the_clamped_times)
{
    frame_clock_init();
    struct step_t {
        double raw;
        double clamped;
    };
    // The limits are 0.001 and 0.1 seconds: 0.0004 is raised, 0.05 passes unchanged and 0.7 is
    // cut. The clamped sum is 0.001 + 0.05 + 0.1 = 0.151, against 0.7504 for the raw times.
    const step_t steps[] = {{0.0004, 0.001}, {0.05, 0.05}, {0.7, 0.1}};
    for (const step_t& s : steps) {
        frame_clock_advance(s.raw);
        EXPECT_DOUBLE_EQ(raw_frame_clock()->frame_time, s.raw);
        EXPECT_DOUBLE_EQ(clamped_frame_clock()->frame_time, s.clamped);
        EXPECT_DOUBLE_EQ(clamped_frame_time(), s.clamped);
    }
    EXPECT_NEAR(clamped_frame_clock()->total_time, 0.151, 1e-12);
    EXPECT_NEAR(raw_frame_clock()->total_time, 0.7504, 1e-12);

    // A real update moves the raw record forward in time.
    uint64_t before = raw_frame_clock()->current_time;
    frame_clock_update();
    EXPECT_GE(raw_frame_clock()->current_time, before);
    // An update hands the old current time on as the previous one, so no time is lost between two
    // frames.
    EXPECT_EQ(raw_frame_clock()->previous_time, before);
    // Holds even if the timer has not moved since the last reading, because a frame time of 0 is
    // raised to the minimum.
    EXPECT_GE(clamped_frame_clock()->frame_time, min_frame_time);

    // The "init" process is spawned asleep, and "sys_info" is registered.
    vprocess* init = find_process("init");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->sleep, 1u);
    EXPECT_EQ(find_cvar("sys_info"), sys_info_cvar());
    EXPECT_TRUE(cvar_is_read_only(sys_info_cvar()));

    frame_clock_release();
    // Releasing the clock does not clear what its start added to the process list and the variable
    // list, so both are cleaned here for the next test that starts it.
    reset_process_list();
    cvar_unregister(sys_info_cvar());
    EXPECT_EQ(raw_frame_clock(), nullptr);
    // Without a record the frame time reads as 0 instead of following a null pointer.
    EXPECT_EQ(clamped_frame_time(), 0.0);
}

TEST(frame_clock, a_fixed_step_replaces_the_timer_until_it_is_set_back_to_0)
{
    frame_clock_init();
    frame_clock_set_fixed_step(0.025);
    frame_clock_update();
    frame_clock_update();
    EXPECT_DOUBLE_EQ(raw_frame_clock()->frame_time, 0.025);
    EXPECT_DOUBLE_EQ(clamped_frame_time(), 0.025);
    // Two updates of 0.025 make exactly 0.05, however long they really took.
    EXPECT_DOUBLE_EQ(clamped_frame_clock()->total_time, 0.05);
    // The step is clamped as a measured frame time is.
    frame_clock_set_fixed_step(0.5);
    frame_clock_update();
    EXPECT_DOUBLE_EQ(clamped_frame_time(), max_frame_time);

    // 0 (and anything below) reads the timer again.
    for (double step : {0.0, -1.0}) {
        frame_clock_set_fixed_step(step);
        frame_clock_update();
        const frame_clock_t& raw = *raw_frame_clock();
        // Clock times are in microseconds and frame times in seconds. The raw record is used
        // because clamping would change the very short time between two updates here.
        EXPECT_DOUBLE_EQ(raw.frame_time, double(raw.current_time - raw.previous_time) / 1000000.0) << step;
    }
    frame_clock_release();
    reset_process_list();
    cvar_unregister(sys_info_cvar());
}

TEST(frame_clock, an_update_without_the_records_reports_and_does_nothing)
{
    recording_handler_t recorder;
    // Relies on the earlier tests having released their records. Both the update and the advance
    // have to cope with their absence.
    frame_clock_update();
    frame_clock_advance(0.5);
    EXPECT_TRUE(recorder.has("[sys] sys not initialised!", LOG_ERROR));
    EXPECT_EQ(raw_frame_clock(), nullptr);
}

TEST(timer, kind_follows_the_frequency_and_the_processor_clock)
{
    struct case_t {
        uint64_t frequency;
        int32_t clock_mhz;
        int32_t kind;
        const char* name;
    };
    // The 20 % is measured against the processor clock: 3000 differs from 2600 by 400, about 15 %,
    // and is accepted, while 3400 differs from 2800 by 600, about 21 %, and is not. Measured
    // against the timer's 3400 it would be under 18 % and pass. A clock of -1 leaves the processor
    // out of the choice.
    const case_t cases[] = {
        {1193182, -1, TIMER_PIT, "PIT 8254"},
        {3579545, -1, TIMER_ACPI_PM, "ACPI (PM Clock)"},
        {3579545, 3, TIMER_ACPI_PM, "ACPI (PM Clock)"},  // the fixed frequencies come first
        {14318180, -1, TIMER_HPET, "HPET"},
        {14318180, 2800, TIMER_HPET, "HPET"},
        {2800000000u, 2800, TIMER_TSC, "TSC"},
        {3000000000u, 2600, TIMER_TSC, "TSC"},    // within 20 %
        {3400000000u, 2800, TIMER_HPET, "HPET"},  // 21 % off
        {2000000, 2800, TIMER_UNKNOWN, "unknown"},
        {2000000, 2, TIMER_TSC, "TSC"},
        {2999999, 3, TIMER_UNKNOWN, "unknown"},  // whole megahertz: 2 against 3
        {1000000000, -1, TIMER_HPET, "HPET"},
        {1000000000, 0, TIMER_HPET, "HPET"},  // a clock of 0 is not divided by
        {0, -1, TIMER_UNKNOWN, "unknown"},
    };
    for (const case_t& c : cases) {
        int32_t kind = timer_kind_detect(c.frequency, c.clock_mhz);
        EXPECT_EQ(kind, c.kind) << c.frequency << " Hz, " << c.clock_mhz << " MHz";
        EXPECT_STREQ(timer_kind_name(kind), c.name);
    }
    // None of the cases above yields this kind, so its name is asked for directly. A number
    // outside the known kinds gets a name too, not a null pointer.
    EXPECT_STREQ(timer_kind_name(TIMER_RTC), "RTC");
    EXPECT_STREQ(timer_kind_name(99), "unknown");
}

TEST(timer, converts_counts_without_overflow_or_a_zero_frequency)
{
    const uint64_t ten_hours_ns = 36000ull * 1000000000ull;
    // Multiplying first would give 3.6e13 * 1e6 = 3.6e19, more than the 1.8e19 that 64 bits hold,
    // so whole seconds and the remainder have to be converted apart.
    EXPECT_EQ(timer_counts_to_us(ten_hours_ns, 1000000000), 36000ull * 1000000ull);
    EXPECT_EQ(timer_counts_to_us(1500, 1000000000), 1u);
    // Seven and a half seconds. Half of the odd frequency rounds down to 1789772, which would give
    // 499999 microseconds; the added count brings it to 500000.
    EXPECT_EQ(timer_counts_to_us(3579545ull * 7 + 3579545ull / 2 + 1, 3579545), 7500000u);
    EXPECT_EQ(timer_counts_to_us(12345, 0), 0u);
}

TEST(timer, pins_the_main_thread_to_one_processor_of_its_mask)
{
    // An earlier test of this program may have pinned the thread already.
    timer_unpin_current_thread();
    cpu_set_t process_mask;
    // The mask has to be read before timer_init narrows it, as it is what the end of the test
    // compares with.
    ASSERT_EQ(sched_getaffinity(0, sizeof process_mask, &process_mask), 0);
    timer_init();
    EXPECT_EQ(timer_frequency(), 1000000000u);
    EXPECT_EQ(timer_kind(), timer_kind_detect(timer_frequency(), -1));

    cpu_set_t pinned;
    ASSERT_EQ(sched_getaffinity(0, sizeof pinned, &pinned), 0);
    EXPECT_EQ(CPU_COUNT(&pinned), 1);
    EXPECT_TRUE(CPU_ISSET(timer_pinned_processor(), &pinned));
    EXPECT_TRUE(CPU_ISSET(timer_pinned_processor(), &process_mask));

    // Called again (as the processor clock measurement does), it keeps the
    // process's own mask to give back.
    timer_init();

    uint64_t a = get_time_us();
    uint64_t b = get_time_us();
    // Two readings can fall within the same microsecond, so equal times are allowed.
    EXPECT_LE(a, b);
    EXPECT_EQ(timer_last_time(), b);
    EXPECT_GE(timer_elapsed_ms(a), 0.0f);

    timer_unpin_current_thread();
    cpu_set_t restored;
    ASSERT_EQ(sched_getaffinity(0, sizeof restored, &restored), 0);
    EXPECT_TRUE(CPU_EQUAL(&restored, &process_mask));
}

TEST(system_info, names_every_kind)
{
    struct case_t {
        int32_t kind;
        const char* name;
    };
    // Checks the edges of the table: 14 and 22 are the ends of the run of consoles, 24 is the last
    // named kind, and 25 and -1 lie just outside and read as unknown.
    const case_t cases[] = {
        {0, "Unknown"},  {1, "Linux"},   {2, "Windows 95"}, {8, "Windows XP x64 Edition"},
        {9, "Windows Server 2003"}, {13, "Windows Server 2008 R2"}, {14, "Console"}, {22, "Console"},
        {23, "Mac"},     {24, "OS2"},     {25, "Unknown"},   {-1, "Unknown"},
    };
    for (const case_t& c : cases)
        EXPECT_STREQ(get_os_name(c.kind), c.name) << c.kind;
}

// Points the registry at a file in a temporary folder, which does not exist until a test writes
// it. The recorder is a member and so already listens when SetUp runs.
class system_info_test : public ::testing::Test {
protected:
    void SetUp() override { set_registry_file((folder / "registry.txt").c_str()); }
    void TearDown() override
    {
        // The path is withdrawn here because the folder goes away with the fixture's members,
        // after TearDown.
        set_registry_file(nullptr);
        os_info_reset();
        // The sys_info record outlives the test, so its text is put back by hand for tests that
        // expect the undetected state.
        std::strcpy(sys_info_cvar()->default_text, "<unknown>");
    }
    test::temp_folder_t folder;
    recording_handler_t recorder;
};

TEST_F(system_info_test, describes_the_kernel_in_sys_info_and_reports_it)
{
    os_info_reset();
    EXPECT_EQ(os_kind(), OS_UNKNOWN);
    // 666 is what both version numbers hold before detection.
    EXPECT_EQ(os_major_version(), 666);
    EXPECT_EQ(os_minor_version(), 666);
    EXPECT_STREQ(sys_info_cvar()->default_text, "<unknown>");

    // Only the first two numbers of the release are taken, 6 and 1. The second argument goes into
    // the description as it stands.
    detect_os_version_from("6.1.0-18-amd64", "#1 SMP Debian 6.1.76-1");
    EXPECT_EQ(os_kind(), OS_LINUX);
    EXPECT_EQ(os_major_version(), 6);
    EXPECT_EQ(os_minor_version(), 1);
    EXPECT_STREQ(sys_info_cvar()->default_text, "Linux (version 6.1) / #1 SMP Debian 6.1.76-1");
    EXPECT_TRUE(recorder.has("[sys] running on x86 / Linux (version 6.1) / #1 SMP Debian 6.1.76-1", LOG_INFO));
    // No DirectX here: nothing about it, not even an error.
    EXPECT_FALSE(recorder.has_prefix("[sys] DirectX"));
    EXPECT_FALSE(recorder.has_prefix("[reg]"));
}

TEST_F(system_info_test, cuts_the_description_at_80_characters)
{
    std::string version(200, 'v');
    detect_os_version_from("5", version.c_str());
    // A release without a dot has no second number, which then counts as 0.
    EXPECT_EQ(os_minor_version(), 0);
    std::string text = sys_info_cvar()->default_text;
    // "Linux (version 5.0) / " takes 22 characters, so 58 of the 200 letters fit.
    EXPECT_EQ(text.size(), 80u);
    EXPECT_EQ(text.rfind("Linux (version 5.0) / vvv", 0), 0u);
}

TEST_F(system_info_test, reports_the_directx_version_when_the_registry_has_one)
{
    test::write_text_file(folder / "registry.txt", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version=4.09.00.0904\n");
    // Reads the running system, whose version differs between machines, so only the kind and the
    // DirectX line are checked.
    detect_os_version();
    EXPECT_EQ(os_kind(), OS_LINUX);
    EXPECT_TRUE(recorder.has("[sys] DirectX version : 4.09.00.0904", LOG_INFO));
}

TEST(system_memory, counts_the_usable_size_of_every_block)
{
    int32_t start = system_memory_count();
    void* block = mem_alloc(100);
    ASSERT_NE(block, nullptr);
    // The allocator may hand out more than the 100 bytes asked for, so the count is compared with
    // the block's usable size. Differences from the start are used because other blocks of the
    // process are counted too.
    EXPECT_EQ(system_memory_count() - start, int32_t(malloc_usable_size(block)));
    block = mem_realloc(block, 5000);
    ASSERT_NE(block, nullptr);
    // Resizing has to take the old size off and add the new one, whether or not the block moved.
    EXPECT_EQ(system_memory_count() - start, int32_t(malloc_usable_size(block)));
    mem_free(block);
    EXPECT_EQ(system_memory_count(), start);

    // Resizing a null pointer allocates, so the whole new block is counted and nothing is taken
    // off.
    void* fresh = mem_realloc(nullptr, 64);
    EXPECT_EQ(system_memory_count() - start, int32_t(malloc_usable_size(fresh)));
    mem_free(fresh);
    mem_free(nullptr);
    EXPECT_EQ(system_memory_count(), start);
}

// Its users keep the statistic themselves; the heap wrappers leave it alone.
TEST(system_memory, the_statistic_counts_what_its_users_add_and_take_away)
{
    const int64_t start = memory_statistic();
    memory_statistic_add(65536 * 4);
    void* block = mem_alloc(100);
    // Still 262144 with a block allocated in between, so this number is kept apart from
    // system_memory_count.
    EXPECT_EQ(memory_statistic() - start, 65536 * 4);
    mem_free(block);
    memory_statistic_add(-65536 * 4);
    EXPECT_EQ(memory_statistic(), start);
}

}  // namespace
}  // namespace zarel
