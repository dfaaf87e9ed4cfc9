/*
 * Exercises the frame scheduler through probe processes, then checks name storage and the hardware
 * device table. The fixture starts the frame clock before it resets the process list, and resets
 * the list again before it releases the clock. Probes are made with new and handed to
 * spawn_process(); scheduler_tick() then drives them through quit requested (1), stopping (2) and
 * dead (3) and destroys them one frame later. The tests watch this through counters, the state
 * field and the number that scheduler_tick() returns.
 */
#include "system/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/frame_clock.h"
#include "system/hw_device.h"

namespace zarel {
namespace {

// Records what the scheduler did to it; may signal another process in its tick.
struct probe_process_t : vprocess {
    // The three pointers are optional and not owned. The destructor writes through destroyed_, so
    // that flag must outlive the probe.
    probe_process_t(const char* n, int32_t pri, int* ticks_ = nullptr, int* systems_ = nullptr, bool* destroyed_ = nullptr)
        : vprocess(pri), ticks(ticks_), systems(systems_), destroyed(destroyed_)
    {
        set_name(n);
    }
    ~probe_process_t() override
    {
        if (destroyed)
            *destroyed = true;
    }
    void tick() override
    {
        if (ticks)
            ++*ticks;
        if (target)
            target->signal(false);
        // Cleared after each tick so that one assignment to target gives one signal; a test sets
        // it again for the next.
        target = nullptr;
    }
    void system() override
    {
        if (systems)
            ++*systems;
    }
    int* ticks;
    int* systems;
    bool* destroyed;
    vprocess* target = nullptr;
};

class process_list_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_clock_init();
        reset_process_list();
    }
    void TearDown() override
    {
        reset_process_list();
        frame_clock_release();
    }

    // Walks the list in its own order, which shows where spawn_process() put each process.
    std::vector<std::string> names()
    {
        std::vector<std::string> result;
        process_list().for_each([&](vprocess* p) { result.push_back(p->name()); });
        return result;
    }
};

TEST_F(process_list_test, spawn_orders_by_priority_and_numbers_in_spawn_order)
{
    auto* a = new probe_process_t("a", 5);
    auto* b = new probe_process_t("b", 1);
    auto* c = new probe_process_t("c", 5);
    auto* d = new probe_process_t("d", 0);
    for (vprocess* p : {static_cast<vprocess*>(a), static_cast<vprocess*>(b), static_cast<vprocess*>(c), static_cast<vprocess*>(d)})
        spawn_process(p);
    // Lower priority values come first, and equal ones keep their spawn order: a and c both have
    // 5, and a was spawned earlier.
    EXPECT_EQ(names(), (std::vector<std::string>{"d", "b", "a", "c"}));
    // The pid follows the spawn order and not the list position: d heads the list but has pid 4.
    EXPECT_EQ(a->pid, 1u);
    EXPECT_EQ(b->pid, 2u);
    EXPECT_EQ(c->pid, 3u);
    EXPECT_EQ(d->pid, 4u);
    EXPECT_EQ(find_process("c"), c);
    EXPECT_EQ(find_process("zz"), nullptr);
}

TEST_F(process_list_test, asleep_process_gets_system_but_no_tick)
{
    int ticks = 0, systems = 0;
    auto* p = new probe_process_t("p", 0, &ticks, &systems);
    spawn_process(p);
    p->sleep = 1;
    for (int i = 0; i < 3; ++i)
        scheduler_tick();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(systems, 3);
}

TEST_F(process_list_test, ticked_process_accumulates_clamped_frame_time)
{
    auto* p = new probe_process_t("p", 0);
    spawn_process(p);
    scheduler_tick();
    EXPECT_GE(p->frame_time, min_frame_time);
    EXPECT_LE(p->frame_time, max_frame_time);
    // After a single tick the sum in local_time is just that one frame_time.
    EXPECT_DOUBLE_EQ(p->local_time, p->frame_time);
}

// A quit request moves 1 -> 2 in the frame after it was made unless the
// process runs later in the same frame; dead processes are killed one frame on.
TEST_F(process_list_test, quit_request_takes_effect_by_list_position)
{
    bool early_gone = false, late_gone = false;
    auto* early = new probe_process_t("early", 0, nullptr, nullptr, &early_gone);
    auto* signaller = new probe_process_t("signaller", 1);
    auto* late = new probe_process_t("late", 2, nullptr, nullptr, &late_gone);
    spawn_process(early);
    spawn_process(signaller);
    spawn_process(late);

    // late has the higher priority value, so its turn comes after the signaller's and it goes 1 ->
    // 2 within this same frame.
    signaller->target = late;
    scheduler_tick();
    EXPECT_EQ(late->state, uint32_t(PROCESS_STOPPING));

    signaller->target = early;
    scheduler_tick();  // late: 2 -> 3; early: signalled after its turn
    EXPECT_EQ(early->state, uint32_t(PROCESS_QUIT_REQUESTED));
    EXPECT_EQ(late->state, uint32_t(PROCESS_DEAD));
    EXPECT_FALSE(late_gone);

    scheduler_tick();  // late killed; early 1 -> 2
    EXPECT_TRUE(late_gone);
    EXPECT_EQ(early->state, uint32_t(PROCESS_STOPPING));
    scheduler_tick();
    EXPECT_EQ(early->state, uint32_t(PROCESS_DEAD));
    // The return value counts the processes left: early is destroyed in this frame and only the
    // signaller remains.
    EXPECT_EQ(scheduler_tick(), 1u);
    EXPECT_TRUE(early_gone);
}

TEST_F(process_list_test, immediate_signal_runs_system_and_stops)
{
    int systems = 0;
    auto* p = new probe_process_t("p", 0, nullptr, &systems);
    spawn_process(p);
    // An immediate signal needs no frame: system() runs inside the call and the state goes
    // straight to stopping.
    p->signal(true);
    EXPECT_EQ(systems, 1);
    EXPECT_EQ(p->state, uint32_t(PROCESS_STOPPING));
}

TEST_F(process_list_test, stopping_process_waits_for_its_dependants)
{
    auto* p = new probe_process_t("p", 0);
    auto* child = new probe_process_t("child", 0);
    spawn_process(p);
    spawn_process(child);
    // The parent must be set before the chain is counted, because the count goes to the process
    // and its parent. child's chain adds one to child and one to p, and p's own chain adds the
    // second to p.
    child->parent = p;
    vprocess::add_dependant_chain(child);
    vprocess::add_dependant_chain(p);
    EXPECT_EQ(p->dependants, 2);
    EXPECT_EQ(child->dependants, 1);

    p->signal(false);
    // The first frame takes p from 1 to 2; in the other four the dependants hold it there.
    for (int i = 0; i < 5; ++i)
        scheduler_tick();
    EXPECT_EQ(p->state, uint32_t(PROCESS_STOPPING));

    vprocess::release_dependant_chain(child);
    vprocess::release_dependant_chain(p);
    EXPECT_EQ(child->dependants, 0);
    scheduler_tick();
    EXPECT_EQ(p->state, uint32_t(PROCESS_DEAD));
    // p is destroyed here, and the 1 that is left is child, which was never signalled.
    EXPECT_EQ(scheduler_tick(), 1u);
    EXPECT_EQ(find_process("p"), nullptr);
}

TEST_F(process_list_test, every_process_quits_and_list_empties)
{
    for (int i = 0; i < 4; ++i)
        spawn_process(new probe_process_t("p", i));
    signal_all_processes();
    // The frames move all four 1 -> 2, then 2 -> 3, then destroy them, so the count stays at 4
    // twice before it drops to 0.
    EXPECT_EQ(scheduler_tick(), 4u);
    EXPECT_EQ(scheduler_tick(), 4u);
    EXPECT_EQ(scheduler_tick(), 0u);
    EXPECT_EQ(scheduler_tick(), 0u);  // an empty list still runs a frame
}

TEST_F(process_list_test, guard_keeps_memory_server_alive)
{
    auto* mm = new probe_process_t("mm", 0);
    spawn_process(mm);
    auto* guard = new dl_guard_t;
    spawn_process(guard);
    // Nothing in the test adds this dependant; spawning the guard does.
    EXPECT_EQ(mm->dependants, 1);
    EXPECT_STREQ(guard->name(), "__dl_guard");
    EXPECT_EQ(guard->priority, 1000);
    signal_all_processes();
    // Three frames are enough to take the guard from its quit request to its destruction, which
    // also gives up its hold on mm.
    for (int i = 0; i < 3; ++i)
        scheduler_tick();
    EXPECT_EQ(find_process("__dl_guard"), nullptr);
    EXPECT_EQ(mm->dependants, 0);
    // mm could not die while the guard held it, so it may need further frames. The loop ends only
    // when the list is empty.
    while (scheduler_tick() != 0) {
    }
}

TEST(process_name, is_cut_to_127_characters)
{
    vprocess p;
    EXPECT_STREQ(p.name(), "anonymous");
    std::string long_name(200, 'n');
    p.set_name(long_name.c_str());
    EXPECT_EQ(std::string(p.name()), long_name.substr(0, 127));
}

struct counting_device_t : hw_device_t {
    void update() override { ++updates; }
    int updates = 0;
};

TEST(hw_device_table, updates_running_devices_and_removes_by_swap)
{
    // The table keeps pointers to these locals, so all three must be unregistered before the test
    // returns.
    counting_device_t a, b, c;
    register_hw_device(&a);
    register_hw_device(&b);
    register_hw_device(&c);
    a.state = HW_DEVICE_RUNNING;
    b.state = HW_DEVICE_SUSPENDED;
    // c is as made: shut down.
    update_hw_devices();
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 0);
    EXPECT_EQ(c.updates, 0);
    unregister_hw_device(&a);
    // Removing a from a, b, c moves the last entry into the free slot, which leaves c, b.
    EXPECT_EQ(hw_device_at(0), &c);
    unregister_hw_device(&a);  // not in the table: nothing changes
    EXPECT_EQ(hw_device_count(), 2u);
    unregister_hw_device(&b);
    unregister_hw_device(&c);
    EXPECT_EQ(hw_device_count(), 0u);
}

TEST(hw_device_table, thirty_third_device_is_fatal)
{
    // The threadsafe style runs the statement in a freshly started copy of the test program, so
    // the devices registered there do not stay in this process's table.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            static counting_device_t devices[33];
            for (auto& d : devices)
                register_hw_device(&d);
        },
        "Hardware device table overflow.");
}

}  // namespace
}  // namespace zarel
