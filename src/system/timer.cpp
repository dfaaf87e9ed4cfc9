/*
 * Pins the main thread to one processor and turns monotonic clock readings into microseconds since
 * a start reading. timer_init must run before other threads ask for the time, because it writes
 * plain fields that they read without a lock; only the last reported time is atomic.
 */
#include "system/timer.h"

#include <sched.h>

#include <atomic>
#include <cmath>
#include <ctime>

#include "system/engine_thread.h"

namespace zarel {

namespace {

constexpr uint64_t counter_frequency = 1000000000u;  // CLOCK_MONOTONIC counts nanoseconds

struct timer_state_t {
    uint64_t frequency = counter_frequency;
    uint64_t start_count = 0;
    int32_t kind = TIMER_UNKNOWN;
    uint32_t pinned_processor = 0;
    int32_t processor_clock_mhz = -1;
};

constinit timer_state_t timer;
// Worker threads read the timer too.
constinit std::atomic<uint64_t> last_time{0};

// 0 when the counter cannot be read.
uint64_t read_counter()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return uint64_t(ts.tv_sec) * counter_frequency + uint64_t(ts.tv_nsec);
}

// The thread's current processor stands in for its ideal processor.
void pin_main_thread()
{
    int ideal = sched_getcpu();
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0 || CPU_COUNT(&mask) == 0)
        return;
    // The mask every engine thread gets back; a later call (the processor
    // clock measurement) finds the thread pinned already and keeps the first.
    remember_process_mask();
    int chosen = -1;
    // sched_getcpu gives -1 on failure; then, or when the processor is outside the mask, the
    // lowest allowed one is taken.
    if (ideal >= 0 && ideal < CPU_SETSIZE && CPU_ISSET(ideal, &mask)) {
        chosen = ideal;
    } else {
        for (int cpu = 0; cpu < CPU_SETSIZE && chosen < 0; ++cpu)
            if (CPU_ISSET(cpu, &mask))
                chosen = cpu;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(chosen, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0)
        timer.pinned_processor = uint32_t(chosen);
}

}  // namespace

void timer_init()
{
    pin_main_thread();
    timer.frequency = counter_frequency;
    timer.kind = timer_kind_detect();
    // Read last, so the time spent on pinning is not counted.
    timer.start_count = read_counter();
}

int32_t timer_kind_detect(uint64_t frequency, int32_t processor_clock_mhz)
{
    if (frequency == 1193182)
        return TIMER_PIT;
    if (frequency == 3579545)
        return TIMER_ACPI_PM;
    // At 1000000000 counts per second the counter runs at 1000 MHz: a 1100 MHz processor gives a
    // ratio of about 0.91 and TSC, a 3000 MHz one gives 0.33 and falls through to HPET. This test
    // must precede the plain threshold below, which would claim both.
    if (processor_clock_mhz > 0) {
        double ratio = double(frequency / 1000000u) / double(processor_clock_mhz);
        if (std::fabs(ratio - 1.0) < 0.2)
            return TIMER_TSC;
    }
    if (frequency >= 10000000u)
        return TIMER_HPET;
    return TIMER_UNKNOWN;
}

int32_t timer_kind_detect() { return timer_kind_detect(timer.frequency, timer.processor_clock_mhz); }

const char* timer_kind_name(int32_t kind)
{
    static const char* const names[] = {"unknown", "PIT 8254", "RTC", "ACPI (PM Clock)", "TSC", "HPET"};
    return kind >= 0 && kind < int32_t(sizeof names / sizeof names[0]) ? names[kind] : names[0];
}

// With 2500000000 counts at 1000000000 per second, the whole seconds give 2000000 and the
// remainder 500000, together 2500000 microseconds.
uint64_t timer_counts_to_us(uint64_t counts, uint64_t frequency)
{
    if (frequency == 0)
        return 0;
    // Whole seconds and the remainder apart: counts * 1000000 would overflow
    // 64 bits after about five hours of nanoseconds.
    return counts / frequency * 1000000u + counts % frequency * 1000000u / frequency;
}

uint64_t get_time_us()
{
    uint64_t now = read_counter();
    // A failed reading is 0; with a later start count it yields zero elapsed time instead of a
    // huge wrapped value.
    uint64_t counts = now >= timer.start_count ? now - timer.start_count : 0;
    uint64_t us = timer_counts_to_us(counts, timer.frequency);
    // Relaxed order is enough, as no other data is published with this value.
    last_time.store(us, std::memory_order_relaxed);
    return us;
}

// The argument must be an earlier get_time_us result, since the subtraction is unsigned. The call
// also updates the last time.
float timer_elapsed_ms(uint64_t since_us) { return float(double(get_time_us() - since_us) / 1000.0); }

uint64_t timer_frequency() { return timer.frequency; }
int32_t timer_kind() { return timer.kind; }
uint32_t timer_pinned_processor() { return timer.pinned_processor; }
uint64_t timer_last_time() { return last_time.load(std::memory_order_relaxed); }
// Only stores the clock: the kind saved by timer_init stays as it is, while timer_kind_detect uses
// the new value at once.
void timer_set_processor_clock(int32_t mhz) { timer.processor_clock_mhz = mhz; }

void timer_unpin_current_thread() { restore_process_mask(); }

}  // namespace zarel
