#include "system/worker_pool.h"

#include "system/engine_thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "system/log.h"

namespace zarel {

// A counting semaphore that needs no code to be made, so the pool's objects
// stand complete before the entry point and no worker can see them half built.
class pool_semaphore_t {
public:
    constexpr pool_semaphore_t() = default;

    void release(int32_t n = 1)
    {
        count_.fetch_add(n, std::memory_order_release);
        if (n == 1)
            count_.notify_one();
        else
            count_.notify_all();
    }
    bool try_acquire()
    {
        int32_t c = count_.load(std::memory_order_relaxed);
        while (c > 0)
            if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        return false;
    }
    void acquire()
    {
        while (!try_acquire())
            count_.wait(0, std::memory_order_relaxed);
    }

private:
    std::atomic<int32_t> count_{0};
};

class worker_wait_signal_t : public pool_semaphore_t {};

namespace {

constexpr unsigned thread_slots = 16;

struct job_list_t {
    worker_job_t* head = nullptr;
    worker_job_t* tail = nullptr;
};

// The pool's objects live as long as the program; only the threads come and
// go, between worker_threads_start and worker_threads_stop.
struct pool_t {
    uint32_t count = 1;
    job_list_t lists[worker_job_t::priority_count];
    pool_semaphore_t jobs;  // released once per queued job
    std::mutex wait_lock;   // serialises waiters on the shared signal
    worker_wait_signal_t wait_signal;
    std::mutex list_lock;
    std::mutex completion_lock;
    std::atomic<bool> quit{false};
    std::unique_ptr<std::thread[]> threads;
};

constinit pool_t the_pool;

pool_t& pool() { return the_pool; }

void unlink(job_list_t& list, worker_job_t* job)
{
    if (job->previous)
        job->previous->next = job->next;
    else
        list.head = job->next;
    if (job->next)
        job->next->previous = job->previous;
    else
        list.tail = job->previous;
    job->next = job->previous = nullptr;
}

worker_job_t* worker_pop_job()
{
    pool_t& p = pool();
    std::lock_guard lock(p.list_lock);
    for (job_list_t& list : p.lists) {
        if (worker_job_t* job = list.head) {
            unlink(list, job);
            job->state.store(JOB_TAKEN, std::memory_order_release);
            return job;
        }
    }
    return nullptr;
}

// The one way a job becomes done, whoever ran it: the waiter registered on it
// is woken. The completer, not the woken thread, clears the waiter field, as
// the job's owner may destroy the job as soon as its state is 3.
void complete(pool_t& p, worker_job_t* job)
{
    std::lock_guard lock(p.completion_lock);
    worker_wait_signal_t* waiter = job->waiter.exchange(nullptr, std::memory_order_relaxed);
    job->state.store(JOB_DONE, std::memory_order_release);
    if (waiter)
        waiter->release();
}

int32_t list_index(int32_t priority)
{
    if (priority < 0 || priority >= worker_job_t::priority_count)
        ZL_FATAL("Worker job priority out of range.");
    return priority;
}

}  // namespace

worker_job_t::~worker_job_t()
{
    uint8_t s = state.load(std::memory_order_acquire);
    if (s == JOB_QUEUED || (s == JOB_TAKEN && !cancelled_.load(std::memory_order_relaxed)))
        ZL_FATAL("A worker job was destroyed while queued or running.");
}

void worker_job_t::submit()
{
    pool_t& p = pool();
    job_list_t& list = p.lists[list_index(priority)];
    skip.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(p.list_lock);
        const uint8_t s = state.load(std::memory_order_relaxed);
        if (s == JOB_QUEUED)
            ZL_FATAL("A queued worker job was submitted again.");
        // Queued again while it runs, it would be popped a second time after
        // its owner, told it is done, may have freed it.
        if (s == JOB_TAKEN && !cancelled_.load(std::memory_order_relaxed))
            ZL_FATAL("A running worker job was submitted again.");
        cancelled_.store(0, std::memory_order_relaxed);
        previous = list.tail;
        next = nullptr;
        if (list.tail)
            list.tail->next = this;
        else
            list.head = this;
        list.tail = this;
        state.store(JOB_QUEUED, std::memory_order_release);
    }
    p.jobs.release();
}

bool worker_job_t::take_off_queue(bool cancelling)
{
    pool_t& p = pool();
    std::lock_guard lock(p.list_lock);
    if (state.load(std::memory_order_relaxed) != JOB_QUEUED)
        return false;
    unlink(p.lists[priority], this);
    cancelled_.store(cancelling ? 1 : 0, std::memory_order_relaxed);
    state.store(JOB_TAKEN, std::memory_order_release);
    return true;
}

bool worker_job_t::cancel() { return take_off_queue(true); }

void worker_job_t::wait()
{
    uint8_t s = state.load(std::memory_order_acquire);
    if (s == JOB_IDLE || s == JOB_DONE)
        return;
    if (s == JOB_TAKEN && cancelled_.load(std::memory_order_relaxed))
        return;
    pool_t& p = pool();
    if (s == JOB_QUEUED && take_off_queue(false)) {
        // No worker can reach the job now, but another thread may be waiting
        // for it: it is completed as a worker completes it.
        if (!skip.load(std::memory_order_acquire))
            run();
        complete(p, this);
        return;
    }
    // One waiter at a time on the shared signal, so its release always wakes
    // the thread that registered as the waiter; waiters after it find the
    // job done.
    std::lock_guard wait_guard(p.wait_lock);
    {
        std::unique_lock completion(p.completion_lock);
        // Cancelled while this thread tried to take it: it will never be done.
        if (state.load(std::memory_order_acquire) == JOB_DONE || cancelled_.load(std::memory_order_relaxed))
            return;
        waiter.store(&p.wait_signal, std::memory_order_relaxed);
    }
    p.wait_signal.acquire();
}

uint32_t worker_count_for(uint32_t processors)
{
    if (processors == 0)
        processors = 1;
    uint32_t half = (processors + 1) / 2;
    return half < 2 ? half : 2;
}

void worker_count_init() { pool().count = worker_count_for(std::thread::hardware_concurrency()); }

uint32_t worker_count() { return pool().count; }

void worker_thread_proc(unsigned)
{
    pool_t& p = pool();
    for (;;) {
        p.jobs.acquire();
        worker_job_t* job = worker_pop_job();
        if (!job) {
            if (p.quit.load(std::memory_order_acquire))
                return;
            continue;
        }
        if (!job->skip.load(std::memory_order_acquire))
            job->run();
        complete(p, job);
    }
}

void worker_threads_start()
{
    pool_t& p = pool();
    if (p.threads)
        return;
    worker_count_init();
    // Without room for the thread records there are no workers: a waiter
    // then runs its own job, which it can always take off the queue.
    p.threads.reset(new (std::nothrow) std::thread[p.count]);
    if (!p.threads)
        return;
    for (unsigned i = 0; i < p.count; ++i)
        p.threads[i] = start_engine_thread(("worker " + std::to_string(i)).c_str(), [i] { worker_thread_proc(i); });
}

void worker_threads_stop()
{
    pool_t& p = pool();
    p.quit.store(true, std::memory_order_release);
    p.jobs.release(thread_slots);
    // Every queued job holds its own count on the semaphore, so the workers
    // empty the lists before any of them finds nothing and ends.
    if (p.threads) {
        for (unsigned i = 0; i < p.count; ++i)
            if (p.threads[i].joinable())
                p.threads[i].join();
        p.threads.reset();
    }
    p.quit.store(false, std::memory_order_release);
    while (p.jobs.try_acquire()) {
    }
}

}  // namespace zarel
