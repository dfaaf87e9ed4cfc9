/*
 * Runs the cooperative processes from one priority-ordered list that every function here shares.
 * Each scheduler_tick refreshes the clock, devices and window messages, then gives each process
 * its turn and moves it along the path from running to deleted. Spawning inserts into the list,
 * signalling only changes state, and killing deletes the process together with its node. The
 * console commands list processes or toggle their sleep field, which the next turn reads.
 */
#include "system/process.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "system/console.h"
#include "system/frame_clock.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "system/oswindow.h"

namespace zarel {

namespace {
uint32_t next_pid = 1;
void (*step_end_work)() = nullptr;
}  // namespace

vprocess::vprocess(int32_t priority_) : priority(priority_) { set_name("anonymous"); }

void vprocess::signal(bool immediate)
{
    // With immediate set, system() still sees the quit-requested state; stopping is set after it,
    // saving the scheduler one pass.
    state = PROCESS_QUIT_REQUESTED;
    if (immediate) {
        system();
        state = PROCESS_STOPPING;
    }
}

void vprocess::set_name(const char* text)
{
    std::strncpy(name_, text ? text : "", name_size - 1);
    // strncpy leaves no terminator when the text fills the field, so names are cut at 127
    // characters.
    name_[name_size - 1] = '\0';
}

void vprocess::add_dependant_chain(vprocess* p)
{
    // Counts the process and every ancestor. Release walks the parent links again, so they must
    // not change between the two calls or the counts no longer match.
    for (; p; p = p->parent)
        ++p->dependants;
}

void vprocess::release_dependant_chain(vprocess* p)
{
    for (; p; p = p->parent)
        --p->dependants;
}

process_list_t& process_list()
{
    static process_list_t list;
    return list;
}

void spawn_process(vprocess* process)
{
    process_list_t& list = process_list();
    process_list_t::node_t* at = list.head();
    // Equal priorities are passed over, so a newcomer runs after its peers: 5 spawned into 0, 5, 9
    // lands just before the 9.
    while (at && at->value->priority <= process->priority)
        at = at->next;
    list.insert_before(at, process);
    process->pid = next_pid++;
    process->parent = nullptr;
}

vprocess* find_process(const char* name)
{
    for (auto* n = process_list().head(); n; n = n->next)
        if (std::strcmp(n->value->name(), name) == 0)
            return n->value;
    return nullptr;
}

vprocess* find_process_by_pid(uint32_t pid)
{
    for (auto* n = process_list().head(); n; n = n->next)
        if (n->value->pid == pid)
            return n->value;
    return nullptr;
}

namespace {
void kill_node(process_list_t::node_t* node)
{
    vprocess* process = node->value;
    log_trace("[cor] vprocess [%d] (%s) killed", int(process->pid), process->name());
    // The destructor runs while the node is still linked, so the log line reads pid and name
    // first.
    delete process;
    process_list().erase(node);
}
}  // namespace

void kill_process(vprocess* process)
{
    for (auto* n = process_list().head(); n; n = n->next) {
        // The pointer is only compared until its node is found; a process outside the list is left
        // alone.
        if (n->value == process) {
            kill_node(n);
            return;
        }
    }
}

void signal_all_processes()
{
    for (auto* n = process_list().head(); n;) {
        // Read before the call, since an override of signal may remove its own node.
        auto* next = n->next;
        n->value->signal(false);
        n = next;
    }
}

uint32_t scheduler_tick()
{
    frame_clock_update();
    update_hw_devices();
    pump_messages();

    process_list_t& list = process_list();
    const double frame = clamped_frame_time();
    for (auto* node = list.head(); node;) {
        // Taken first: the process may be killed in its own turn.
        auto* next = node->next;
        vprocess* p = node->value;
        if (p->sleep == 0 && p->state == PROCESS_RUNNING) {
            p->frame_time = frame;
            p->local_time += frame;
            p->tick();
        }
        p->system();
        // One state step per turn: a quit requested in tick() becomes stopping in that frame, dead
        // in the next and deleted in the third. system() runs in all three, tick() in none after
        // the request.
        switch (p->state) {
        case PROCESS_QUIT_REQUESTED:
            p->state = PROCESS_STOPPING;
            break;
        case PROCESS_STOPPING:
            // A process others depend on waits here, frame after frame, until the last of them
            // releases it.
            if (p->dependants == 0)
                p->state = PROCESS_DEAD;
            break;
        case PROCESS_DEAD:
            kill_node(node);
            break;
        default:
            break;
        }
        node = next;
    }
    // Units whose last reference went during the step are deleted only now,
    // so every process could still read them in its own turn.
    if (step_end_work)
        step_end_work();
    return list.count();
}

void set_step_end_work(void (*work)()) { step_end_work = work; }

void reset_process_list()
{
    process_list_t& list = process_list();
    while (list.head())
        kill_node(list.head());
    next_pid = 1;
}

// The server must be spawned before any guard is built. The raised count keeps scheduler_tick from
// moving it past stopping until the guard's destructor lowers it again.
dl_guard_t::dl_guard_t() : vprocess(1000), memory_server_(find_process("mm"))
{
    set_name("__dl_guard");
    if (!memory_server_)
        ZL_FATAL("A library guard needs the memory server process.");
    add_dependant_chain(memory_server_);
}

dl_guard_t::~dl_guard_t() { release_dependant_chain(memory_server_); }

init_process_t::init_process_t() : vprocess(0) { set_name("init"); }

void init_process_t::tick() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

int32_t gps_command(command_context_t&)
{
    // Indexed by the state value, 0 to 3; anything higher prints as a question mark.
    static const char* const state_names[] = {"N", "S", "T", "K"};
    log_info("pid   pri   stat  sig name     ");
    log_info("-------------------------------");
    for (auto* n = process_list().head(); n; n = n->next) {
        vprocess* p = n->value;
        log_info("%5u %5d %-5s %-3s %-9s", p->pid, p->priority, p->sleep ? "S" : "R+",
                 p->state < 4 ? state_names[p->state] : "?", p->name());
    }
    return -2;
}

namespace {
vprocess* process_from_argument(int argc, const char* const* argv)
{
    if (argc < 2 || !argv[1])
        return nullptr;
    char* end = nullptr;
    // Base 0 takes the radix from the prefix: 16, 0x10 and 020 all name pid 16.
    unsigned long pid = std::strtoul(argv[1], &end, 0);
    return find_process_by_pid(uint32_t(pid));
}
}  // namespace

int32_t sleep_command(command_context_t& context)
{
    // A sleeping process loses only tick(); its system() and its quit steps go on.
    if (vprocess* p = process_from_argument(int(context.count()), context.argv.data()); p && p->sleep == 0)
        p->sleep = 1;
    return -2;
}

int32_t wakeup_command(command_context_t& context)
{
    if (vprocess* p = process_from_argument(int(context.count()), context.argv.data()); p && p->sleep != 0)
        p->sleep = 0;
    return -2;
}

}  // namespace zarel
