// Cooperative processes: every long-lived service and the game run as a
// vprocess in one list ordered by priority, advanced once a frame by
// scheduler_tick on the main thread.
#pragma once

#include <cstdint>

#include "zlcore/collections/node_list.h"

namespace zarel {

enum process_state_t : uint32_t {
    PROCESS_RUNNING = 0,
    PROCESS_QUIT_REQUESTED = 1,
    PROCESS_STOPPING = 2,
    PROCESS_DEAD = 3,
};

class vprocess {
public:
    static constexpr unsigned name_size = 128;

    explicit vprocess(int32_t priority = 0);
    virtual ~vprocess() = default;

    vprocess(const vprocess&) = delete;
    vprocess& operator=(const vprocess&) = delete;

    // The process's work for one frame; only while awake and running.
    virtual void tick() {}
    // Housekeeping, every frame whatever the state.
    virtual void system() {}
    // Quit request. Immediate also runs one system step and goes to stopping.
    virtual void signal(bool immediate);

    void set_name(const char* text);
    const char* name() const { return name_; }

    static void add_dependant_chain(vprocess* p);
    static void release_dependant_chain(vprocess* p);

    double local_time = 0.0;
    double frame_time = 0.0;
    int32_t dependants = 0;
    vprocess* parent = nullptr;
    uint32_t sleep = 0;
    uint32_t pid = 0;
    int32_t priority = 0;
    uint32_t state = PROCESS_RUNNING;

private:
    char name_[name_size] = {};
};

using process_list_t = node_list_t<vprocess*>;

// The global list, in priority order.
process_list_t& process_list();

void spawn_process(vprocess* process);
vprocess* find_process(const char* name);
vprocess* find_process_by_pid(uint32_t pid);
void kill_process(vprocess* process);
void signal_all_processes();
// One frame of the main loop; answers how many processes are left.
uint32_t scheduler_tick();
// The work that ends every step, after each process had its turn: the units'
// deferred destruction, which the units layer installs with its default
// system. Without it a step ends with the processes.
void set_step_end_work(void (*work)());
// Kills every process left and restarts the pid counter (start-up of a fresh
// engine run, and tests).
void reset_process_list();

// Guard of a loaded library: keeps the memory server "mm" alive while it lives.
class dl_guard_t : public vprocess {
public:
    dl_guard_t();
    ~dl_guard_t() override;

private:
    vprocess* memory_server_;
};

// Sleeps the main thread when ever ticked; spawned asleep as pid 1.
class init_process_t : public vprocess {
public:
    init_process_t();
    void tick() override;
};

struct command_context_t;

// Console handlers of the process list ("gps", "sleep", "wakeup"); they return
// -2 (done).
int32_t gps_command(command_context_t& context);
int32_t sleep_command(command_context_t& context);
int32_t wakeup_command(command_context_t& context);

}  // namespace zarel
