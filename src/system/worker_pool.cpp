#include "system/worker_pool.h"

#include "system/engine_thread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "system/log.h"

namespace zarel {

namespace {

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

constexpr unsigned thread_slots = 16;

struct job_list_t {
    worker_job_t* head = nullptr;
    worker_job_t* tail = nullptr;
};

// The job this thread is running now (the innermost, when a waiting job runs
// another here), or none.
constinit thread_local worker_job_t* running_job = nullptr;

}  // namespace

// One thread blocked in wait, on its own stack. The completer wakes it while
// holding the completion lock, and the waiter leaves only once it has that
// lock back: the node outlives every use the completer makes of it.
struct worker_wait_node_t {
    std::condition_variable woken;
    bool done = false;
    worker_wait_node_t* next = nullptr;
};

// The pool's objects live as long as the program; only the threads come and
// go, between worker_threads_start and worker_threads_stop.
struct worker_pool_t {
    uint32_t count = 1;
    job_list_t lists[worker_job_t::priority_count];
    pool_semaphore_t jobs;  // released once per queued job
    std::mutex list_lock;
    std::mutex completion_lock;
    std::atomic<bool> quit{false};
    std::unique_ptr<std::thread[]> threads;

    // Under the job-list lock.
    void append(worker_job_t* job, int32_t list_index);
    void unlink(worker_job_t* job);

    worker_job_t* pop();
    // Takes a queued job off its list; false when it was not queued.
    bool take(worker_job_t* job, bool cancelling);
    void run_here(worker_job_t* job);
    void complete(worker_job_t* job);
    // Records, for the cycle check, that the running job waits for another.
    void set_waiting_for(worker_job_t* waiting, const worker_job_t* target);
    // Blocks until the taken job is done; false when it was not running
    // (done, cancelled or queued again) by the time the lock was had.
    bool block_until_done(worker_job_t* job);
};

namespace {

constinit worker_pool_t the_pool;

worker_pool_t& pool() { return the_pool; }

int32_t list_index(int32_t priority)
{
    if (priority < 0 || priority >= worker_job_t::priority_count)
        ZL_FATAL("Worker job priority out of range.");
    return priority;
}

}  // namespace

void worker_pool_t::append(worker_job_t* job, int32_t list_index)
{
    job_list_t& list = lists[list_index];
    job->list_ = list_index;
    job->previous_ = list.tail;
    job->next_ = nullptr;
    if (list.tail)
        list.tail->next_ = job;
    else
        list.head = job;
    list.tail = job;
}

void worker_pool_t::unlink(worker_job_t* job)
{
    job_list_t& list = lists[job->list_];
    if (job->previous_)
        job->previous_->next_ = job->next_;
    else
        list.head = job->next_;
    if (job->next_)
        job->next_->previous_ = job->previous_;
    else
        list.tail = job->previous_;
    job->next_ = job->previous_ = nullptr;
}

worker_job_t* worker_pool_t::pop()
{
    std::lock_guard lock(list_lock);
    for (job_list_t& list : lists) {
        if (worker_job_t* job = list.head) {
            unlink(job);
            job->state_.store(JOB_TAKEN, std::memory_order_release);
            return job;
        }
    }
    return nullptr;
}

bool worker_pool_t::take(worker_job_t* job, bool cancelling)
{
    std::lock_guard lock(list_lock);
    if (job->state_.load(std::memory_order_relaxed) != JOB_QUEUED)
        return false;
    unlink(job);
    job->cancelled_.store(cancelling ? 1 : 0, std::memory_order_relaxed);
    job->state_.store(JOB_TAKEN, std::memory_order_release);
    return true;
}

void worker_pool_t::run_here(worker_job_t* job)
{
    worker_job_t* outer = running_job;
    running_job = job;
    if (!job->skip.load(std::memory_order_acquire))
        job->run();
    running_job = outer;
}

// The one way a job becomes done, whoever ran it: every waiter registered on
// it is woken. The job is not touched after its state is 3, as its owner may
// destroy it as soon as it sees that.
void worker_pool_t::complete(worker_job_t* job)
{
    std::lock_guard lock(completion_lock);
    worker_wait_node_t* waiter = job->waiters_;
    job->waiters_ = nullptr;
    job->state_.store(JOB_DONE, std::memory_order_release);
    while (waiter) {
        worker_wait_node_t* next = waiter->next;
        waiter->done = true;
        waiter->woken.notify_one();
        waiter = next;
    }
}

void worker_pool_t::set_waiting_for(worker_job_t* waiting, const worker_job_t* target)
{
    std::lock_guard lock(completion_lock);
    waiting->waiting_for_ = target;
}

// A running job that waits for a job which, through the jobs each waits for,
// waits for it, would wait for ever: that is the fatal report. The chain is
// walked under the completion lock, where none of its jobs can finish.
bool worker_pool_t::block_until_done(worker_job_t* job)
{
    worker_job_t* waiting = running_job;
    worker_wait_node_t node;
    std::unique_lock lock(completion_lock);
    if (job->state_.load(std::memory_order_acquire) != JOB_TAKEN || job->cancelled_.load(std::memory_order_relaxed))
        return false;
    for (const worker_job_t* at = job; at; at = at->waiting_for_)
        if (at == waiting)
            ZL_FATAL("A worker job waits for itself: the wait would never end.");
    node.next = job->waiters_;
    job->waiters_ = &node;
    if (waiting)
        waiting->waiting_for_ = job;
    node.woken.wait(lock, [&node] { return node.done; });
    if (waiting)
        waiting->waiting_for_ = nullptr;
    return true;
}

worker_job_t::~worker_job_t()
{
    uint8_t s = state_.load(std::memory_order_acquire);
    if (s == JOB_QUEUED || (s == JOB_TAKEN && !cancelled_.load(std::memory_order_relaxed)))
        ZL_FATAL("A worker job was destroyed while queued or running.");
}

void worker_job_t::submit()
{
    worker_pool_t& p = pool();
    const int32_t list = list_index(priority);
    skip.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(p.list_lock);
        const uint8_t s = state_.load(std::memory_order_relaxed);
        if (s == JOB_QUEUED)
            ZL_FATAL("A queued worker job was submitted again.");
        // Queued again while it runs, it would be popped a second time after
        // its owner, told it is done, may have freed it.
        if (s == JOB_TAKEN && !cancelled_.load(std::memory_order_relaxed))
            ZL_FATAL("A running worker job was submitted again.");
        cancelled_.store(0, std::memory_order_relaxed);
        p.append(this, list);
        state_.store(JOB_QUEUED, std::memory_order_release);
    }
    p.jobs.release();
}

bool worker_job_t::cancel() { return pool().take(this, true); }

uint32_t worker_job_t::waiting_threads() const
{
    std::lock_guard lock(pool().completion_lock);
    uint32_t n = 0;
    for (const worker_wait_node_t* at = waiters_; at; at = at->next)
        ++n;
    return n;
}

void worker_job_t::wait()
{
    worker_pool_t& p = pool();
    for (;;) {
        const uint8_t s = state_.load(std::memory_order_acquire);
        if (s == JOB_IDLE || s == JOB_DONE)
            return;
        if (s == JOB_TAKEN && cancelled_.load(std::memory_order_relaxed))
            return;
        if (s == JOB_QUEUED) {
            if (!p.take(this, false))
                continue;
            // No worker can reach the job now, but other threads may wait for
            // it: it is completed as a worker completes it. A job running on
            // this thread waits for it meanwhile, which the cycle check of a
            // deeper wait must see.
            worker_job_t* waiting = running_job;
            if (waiting)
                p.set_waiting_for(waiting, this);
            p.run_here(this);
            if (waiting)
                p.set_waiting_for(waiting, nullptr);
            p.complete(this);
            return;
        }
        if (p.block_until_done(this))
            return;
    }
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
    worker_pool_t& p = pool();
    for (;;) {
        p.jobs.acquire();
        worker_job_t* job = p.pop();
        if (!job) {
            if (p.quit.load(std::memory_order_acquire))
                return;
            continue;
        }
        p.run_here(job);
        p.complete(job);
    }
}

void worker_threads_start()
{
    worker_pool_t& p = pool();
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
    worker_pool_t& p = pool();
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
