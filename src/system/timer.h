// The high-resolution timer: a monotonic counter converted to microseconds
// since the timer start. The main thread is pinned to one processor so that
// successive readings come from one processor.
#pragma once

#include <cstdint>

namespace zarel {

enum timer_kind_t : int32_t {
    TIMER_UNKNOWN = 0,
    TIMER_PIT = 1,
    TIMER_RTC = 2,
    TIMER_ACPI_PM = 3,
    TIMER_TSC = 4,
    TIMER_HPET = 5,
};

// Pins the calling (main) thread and starts the timer.
void timer_init();
// The kind for a counter frequency, given the processor clock in MHz (-1 when
// unknown).
int32_t timer_kind_detect(uint64_t frequency, int32_t processor_clock_mhz);
// The kind for the running counter and the processor clock known so far.
int32_t timer_kind_detect();
const char* timer_kind_name(int32_t kind);

// Microseconds since the timer start; also kept as the last time.
uint64_t get_time_us();
float timer_elapsed_ms(uint64_t since_us);
// Counts to microseconds without overflow for long runs; 0 for a frequency of 0.
uint64_t timer_counts_to_us(uint64_t counts, uint64_t frequency);

uint64_t timer_frequency();
int32_t timer_kind();
uint32_t timer_pinned_processor();
uint64_t timer_last_time();
// The processor clock measured by the CPU identification, for the TSC test.
void timer_set_processor_clock(int32_t mhz);

// On Linux a new thread inherits its creator's affinity: threads started by
// the main thread after the pinning call this to run on every processor of
// the process again.
void timer_unpin_current_thread();

}  // namespace zarel
