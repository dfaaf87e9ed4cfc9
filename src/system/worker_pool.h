// Worker thread pool: one or two threads run jobs from four FIFO lists, list 0
// served first. The main thread submits jobs and later waits for them; a job
// no worker has taken yet is run by the waiting thread itself.
//
// Locks: the wait lock is taken before the completion lock; the job-list lock
// is always taken alone, and a worker holds at most one lock at a time.
#pragma once

#include <atomic>
#include <cstdint>

namespace zarel {

enum worker_job_state_t : uint8_t {
    JOB_IDLE = 0,     // never submitted
    JOB_QUEUED = 1,
    JOB_TAKEN = 2,    // running, or cancelled
    JOB_DONE = 3,
};

class worker_wait_signal_t;

// Base of every job; the submitter owns the object. A job must not be
// destroyed while queued or running unless it was waited for, nor submitted
// again before it is done: both are broken contracts.
class worker_job_t {
public:
    static constexpr int32_t priority_count = 4;

    worker_job_t() = default;
    worker_job_t(const worker_job_t&) = delete;
    worker_job_t& operator=(const worker_job_t&) = delete;
    virtual ~worker_job_t();

    virtual void run() = 0;

    void submit();
    // Takes a queued job off its list; false when it was not queued.
    bool cancel();
    // Returns once the job is done; runs it here if no worker has taken it.
    void wait();

    uint8_t current_state() const { return state.load(std::memory_order_acquire); }

    worker_job_t* next = nullptr;
    worker_job_t* previous = nullptr;
    std::atomic<uint8_t> state{JOB_IDLE};
    int32_t priority = 0;  // 0 to 3
    // When set at the moment the job would run, it completes without running.
    std::atomic<uint8_t> skip{0};
    // Set and cleared under the completion lock; atomic so that a test may
    // watch a waiter register.
    std::atomic<worker_wait_signal_t*> waiter{nullptr};

private:
    friend void worker_thread_proc(unsigned index);
    bool take_off_queue(bool cancelling);
    // Set by cancel, cleared by submit: a cancelled job will never reach
    // state 3, so waiting for it must not block.
    std::atomic<uint8_t> cancelled_{0};
};

// min(2, (processors + 1) / 2), processors taken as 1 when 0.
uint32_t worker_count_for(uint32_t processors);
void worker_count_init();
uint32_t worker_count();
void worker_threads_start();
// Runs every job still queued, then ends the threads.
void worker_threads_stop();
void worker_thread_proc(unsigned index);

}  // namespace zarel
