#include "system/engine_thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "platform/crash_handler.h"

namespace zarel {

namespace {

cpu_set_t process_mask;
// Set once, after the mask is stored; every thread that starts another
// reads the mask.
constinit std::atomic<bool> have_process_mask{false};

}  // namespace

void remember_process_mask()
{
    if (have_process_mask.load(std::memory_order_acquire))
        return;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0 || CPU_COUNT(&mask) == 0)
        return;
    process_mask = mask;
    have_process_mask.store(true, std::memory_order_release);
}

void restore_process_mask()
{
    if (have_process_mask.load(std::memory_order_acquire))
        sched_setaffinity(0, sizeof process_mask, &process_mask);
}

void run_with_process_mask(const std::function<void()>& body)
{
    cpu_set_t own;
    CPU_ZERO(&own);
    const bool saved = sched_getaffinity(0, sizeof own, &own) == 0;
    restore_process_mask();
    body();
    if (saved)
        sched_setaffinity(0, sizeof own, &own);
}

std::thread start_engine_thread(const char* name, std::function<void()> body)
{
    char short_name[16] = "";
    if (name)
        std::strncpy(short_name, name, sizeof short_name - 1);
    // The new thread sets its own mask before its body runs, so that the body
    // never runs pinned; and it takes an alternate signal stack of its own,
    // without which a stack overflow on it would end the program with no
    // crash report.
    return std::thread([body = std::move(body), thread_name = std::string(short_name)] {
        crash_signal_stack_t signal_stack;
        restore_process_mask();
        if (!thread_name.empty())
            pthread_setname_np(pthread_self(), thread_name.c_str());
        body();
    });
}

}  // namespace zarel
