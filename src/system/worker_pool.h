// Worker thread pool: one or two threads run jobs from four FIFO lists, list 0
// served first. The main thread submits jobs and later waits for them; a job
// no worker has taken yet is run by the waiting thread itself. A job may wait
// for another job: each waiter blocks on a signal of its own, so waits never
// hold a lock that another wait needs.
//
// Locks: the job-list lock and the completion lock are each taken alone; a
// blocked waiter holds neither.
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

struct worker_pool_t;
struct worker_wait_node_t;

// Base of every job; the submitter owns the object. A job must not be
// destroyed while queued or running unless it was waited for, nor submitted
// again before it is done, nor wait for itself (directly or through the jobs
// it waits for): all three are broken contracts.
class worker_job_t {
public:
    static constexpr int32_t priority_count = 4;

    worker_job_t() = default;
    worker_job_t(const worker_job_t&) = delete;
    worker_job_t& operator=(const worker_job_t&) = delete;
    virtual ~worker_job_t();

    virtual void run() = 0;

    // Queues the job on the list its priority names now; the list is kept
    // with the job, so a priority changed while it is queued only counts at
    // the next submit.
    void submit();
    // Takes a queued job off its list; false when it was not queued.
    bool cancel();
    // Returns once the job is done; runs it here if no worker has taken it.
    void wait();

    uint8_t current_state() const { return state_.load(std::memory_order_acquire); }
    // Threads blocked in wait for this job now; for tests that must know a
    // waiter is in place.
    uint32_t waiting_threads() const;

    int32_t priority = 0;  // 0 to 3, read by submit
    // When set at the moment the job would run, it completes without running.
    std::atomic<uint8_t> skip{0};

private:
    friend struct worker_pool_t;

    // The pool's own: set under the job-list lock.
    worker_job_t* next_ = nullptr;
    worker_job_t* previous_ = nullptr;
    int32_t list_ = 0;  // the list it was queued on
    std::atomic<uint8_t> state_{JOB_IDLE};
    // Set by cancel, cleared by submit: a cancelled job will never reach
    // state 3, so waiting for it must not block.
    std::atomic<uint8_t> cancelled_{0};
    // Under the completion lock: the threads blocked on this job, and, while
    // this job is running and waits for another, that other job.
    worker_wait_node_t* waiters_ = nullptr;
    const worker_job_t* waiting_for_ = nullptr;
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
