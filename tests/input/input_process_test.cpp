#include "input/input_process.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_input_device.h"
#include "support/input_test_support.h"
#include "system/frame_clock.h"
#include "system/process.h"

namespace zarel {
namespace {

class input_process_test : public test::input_fixture {
protected:
    void SetUp() override
    {
        input_fixture::SetUp();
        frame_clock_init();
        reset_process_list();
    }
    void TearDown() override
    {
        reset_process_list();
        frame_clock_release();
        input_fixture::TearDown();
    }
};

// The process runs the input frame each step; asked to quit, it shuts the
// device down, forgets it and ends.
TEST_F(input_process_test, runs_the_input_frame_and_takes_the_device_down_at_its_end)
{
    test::fake_input_device_t device;
    add_device(&device);
    input_select_device();
    ASSERT_EQ(input_current_device(), &device);

    input_process_t* process = spawn_input_process();
    EXPECT_STREQ(process->name(), "__inp_proc");
    EXPECT_EQ(process->priority, -1500);
    const uint32_t stamp = input_frame_stamp();
    scheduler_tick();
    scheduler_tick();
    EXPECT_EQ(input_frame_stamp(), stamp + 2);
    EXPECT_EQ(device.state, HW_DEVICE_RUNNING);

    signal_all_processes();
    int frames = 0;
    while (scheduler_tick() != 0 && frames < 10)
        ++frames;
    EXPECT_LT(frames, 10);
    EXPECT_EQ(find_process("__inp_proc"), nullptr);
    EXPECT_EQ(input_current_device(), nullptr);
    EXPECT_EQ(device.state, HW_DEVICE_SHUT_DOWN);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "shutdown"), 1);
}

}  // namespace
}  // namespace zarel
