#include "system/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace zarel {
namespace {

class gate_t {
public:
    void wait()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return open_; });
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

struct counting_job_t : worker_job_t {
    void run() override
    {
        runs.fetch_add(1);
        thread = std::this_thread::get_id();
        if (order) {
            std::lock_guard lock(*order_lock);
            order->push_back(tag);
        }
    }
    std::atomic<int> runs{0};
    std::thread::id thread;
    int tag = 0;
    std::vector<int>* order = nullptr;
    std::mutex* order_lock = nullptr;
};

// Holds a worker until its gate opens.
struct blocking_job_t : worker_job_t {
    void run() override
    {
        started.fetch_add(1);
        gate.wait();
        finished.store(true);
    }
    std::atomic<int> started{0};
    std::atomic<bool> finished{false};
    gate_t gate;
};

void wait_until(const std::function<bool()>& ready)
{
    while (!ready())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(worker_count, is_half_the_processors_at_most_two)
{
    const uint32_t cases[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {64, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(worker_count_for(c[0]), c[1]) << c[0];
}

// Every worker held by a blocking job, so that later jobs stay queued until
// the blockers are let go one by one.
class worker_pool_busy_threads : public testing::Test {
protected:
    void SetUp() override
    {
        worker_threads_start();
        blockers_.resize(worker_count());
        for (auto& b : blockers_) {
            b = std::make_unique<blocking_job_t>();
            b->submit();
        }
        wait_until([&] {
            for (auto& b : blockers_)
                if (b->started.load() == 0)
                    return false;
            return true;
        });
    }
    void TearDown() override
    {
        release_all();
        worker_threads_stop();
    }
    void release_all()
    {
        for (auto& b : blockers_) {
            b->gate.open();
            b->wait();
        }
    }

    std::vector<std::unique_ptr<blocking_job_t>> blockers_;
};

TEST(worker_pool_threads, ten_thousand_jobs_on_four_lists_all_complete)
{
    worker_threads_start();
    std::vector<std::unique_ptr<counting_job_t>> jobs(10000);
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i] = std::make_unique<counting_job_t>();
        jobs[i]->priority = int32_t(i % 4);
        jobs[i]->submit();
    }
    // Waiting from the last one forward makes the main thread run some itself.
    for (size_t i = jobs.size(); i-- > 0;)
        jobs[i]->wait();
    for (const auto& job : jobs) {
        ASSERT_EQ(job->current_state(), JOB_DONE);
        ASSERT_EQ(job->runs.load(), 1);
    }

    // A done job can go round again.
    jobs[0]->submit();
    jobs[0]->wait();
    EXPECT_EQ(jobs[0]->runs.load(), 2);
    worker_threads_stop();
}

TEST_F(worker_pool_busy_threads, cancel_takes_a_queued_job_off_its_list)
{
    counting_job_t job;
    EXPECT_FALSE(job.cancel());
    job.submit();
    EXPECT_EQ(job.current_state(), JOB_QUEUED);
    EXPECT_TRUE(job.cancel());
    EXPECT_EQ(job.current_state(), JOB_TAKEN);
    EXPECT_FALSE(job.cancel());
    // Waiting for a cancelled job returns instead of blocking for ever.
    job.wait();
    release_all();
    worker_threads_stop();
    EXPECT_EQ(job.runs.load(), 0);
}

TEST_F(worker_pool_busy_threads, wait_runs_a_queued_job_on_the_calling_thread)
{
    counting_job_t job;
    job.priority = 2;
    job.submit();
    job.wait();
    EXPECT_EQ(job.current_state(), JOB_DONE);
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_EQ(job.thread, std::this_thread::get_id());

    // Skipped when flagged after submission: done without running.
    counting_job_t skipped;
    skipped.submit();
    skipped.skip.store(1);
    skipped.wait();
    EXPECT_EQ(skipped.current_state(), JOB_DONE);
    EXPECT_EQ(skipped.runs.load(), 0);
    job.wait();  // done: returns at once
    counting_job_t never;
    never.wait();  // never submitted: returns at once
}

TEST_F(worker_pool_busy_threads, wait_on_a_running_job_blocks_until_the_worker_finishes)
{
    blocking_job_t& running = *blockers_[0];
    ASSERT_EQ(running.current_state(), JOB_TAKEN);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        running.gate.open();
    });
    running.wait();
    EXPECT_TRUE(running.finished.load());
    EXPECT_EQ(running.current_state(), JOB_DONE);
    opener.join();
}

// A second thread waiting for a job that the first waiter runs itself is
// woken when it is done, and so is every thread after it.
TEST_F(worker_pool_busy_threads, every_waiter_on_a_job_run_by_a_waiter_returns)
{
    blocking_job_t job;
    job.submit();
    std::atomic<int> returned{0};
    std::thread runner([&] {
        job.wait();
        returned.fetch_add(1);
    });
    wait_until([&] { return job.started.load() == 1; });
    std::thread second([&] {
        job.wait();
        returned.fetch_add(1);
    });
    wait_until([&] { return job.waiting_threads() == 1; });
    std::thread third([&] {
        job.wait();
        returned.fetch_add(1);
    });
    job.gate.open();
    // A hang shows as a failure after a generous while, not as a stuck run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (returned.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(returned.load(), 3) << "a waiter never returned";
    runner.join();
    second.join();
    third.join();
    EXPECT_EQ(job.current_state(), JOB_DONE);
    EXPECT_EQ(job.waiting_threads(), 0u);
}

TEST_F(worker_pool_busy_threads, lower_list_is_served_first_and_skipped_jobs_do_not_run)
{
    std::vector<int> order;
    std::mutex order_lock;
    counting_job_t late, early, skipped;
    for (auto [job, tag, priority] : {std::tuple{&late, 3, 3}, {&early, 0, 0}}) {
        job->tag = tag;
        job->priority = priority;
        job->order = &order;
        job->order_lock = &order_lock;
        job->submit();
    }
    skipped.priority = 1;
    skipped.submit();
    skipped.skip.store(1);

    // One worker free: it takes the list-0 job, then the skipped one, then list 3.
    // Polling, not waiting: a wait would run a still-queued job right here.
    blockers_[0]->gate.open();
    wait_until([&] { return late.current_state() == JOB_DONE; });
    EXPECT_EQ(order, std::vector<int>({0, 3}));
    EXPECT_NE(late.thread, std::this_thread::get_id());
    EXPECT_EQ(skipped.current_state(), JOB_DONE);
    EXPECT_EQ(skipped.runs.load(), 0);
}

// The list a job is queued on is the pool's record: a priority changed while
// the job waits on its list neither strands it there nor lets cancel unlink
// it from another list, where a worker would later take the freed job.
TEST_F(worker_pool_busy_threads, a_priority_changed_while_queued_changes_nothing_until_the_next_submit)
{
    {
        auto moved = std::make_unique<counting_job_t>();
        moved->priority = 1;
        moved->submit();
        moved->priority = 3;
        EXPECT_TRUE(moved->cancel());
    }
    counting_job_t queued_then_moved, after;
    queued_then_moved.priority = 1;
    queued_then_moved.submit();
    queued_then_moved.priority = 0;
    after.priority = 1;
    after.submit();
    release_all();
    queued_then_moved.wait();
    after.wait();
    EXPECT_EQ(queued_then_moved.runs.load(), 1);
    EXPECT_EQ(after.runs.load(), 1);
    // The new priority counts from the next submit on.
    queued_then_moved.submit();
    queued_then_moved.wait();
    EXPECT_EQ(queued_then_moved.runs.load(), 2);
}

// True once the condition holds, false when it still does not after a
// generous while: a hang shows as a failure, not as a stuck run.
bool eventually(const std::function<bool()>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs on a worker and waits there for the inner job, once the inner job
// runs elsewhere and a thread waits for this one.
struct nesting_job_t : worker_job_t {
    void run() override
    {
        started.store(true);
        wait_until([&] { return go.load(); });
        inner->wait();
        inner_was_done.store(inner->current_state() == JOB_DONE);
    }
    worker_job_t* inner = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> go{false};
    std::atomic<bool> inner_was_done{false};
};

// A thread waits for a job running on a worker, and that job waits for a job
// running on a third thread: both waits block at once, and both return when
// the innermost job ends. Blocked waits hold no lock another wait needs.
TEST(worker_pool_threads, nested_waits_on_running_jobs_all_return)
{
    worker_threads_start();
    struct innermost_job_t : blocking_job_t {
        void run() override
        {
            runner.store(std::this_thread::get_id());
            blocking_job_t::run();
        }
        std::atomic<std::thread::id> runner{};
    };
    nesting_job_t outer;
    innermost_job_t innermost;
    outer.inner = &innermost;
    outer.submit();
    // Polling, not waiting: a wait now would run the job on this thread.
    wait_until([&] { return outer.started.load(); });
    // With the only worker busy this thread's helper runs it; with a second
    // worker that one may: either way not where the outer job runs.
    innermost.submit();
    std::atomic<std::thread::id> holder_id{};
    std::thread holder([&] {
        holder_id.store(std::this_thread::get_id());
        innermost.wait();
    });
    wait_until([&] { return innermost.started.load() == 1 && holder_id.load() != std::thread::id(); });
    // The helper waits too when a worker took the job.
    const uint32_t other_waiters = innermost.runner.load() == holder_id.load() ? 0 : 1;

    std::atomic<bool> returned{false};
    std::thread outer_waiter([&] {
        outer.wait();
        returned.store(true);
    });
    ASSERT_TRUE(eventually([&] { return outer.waiting_threads() == 1; }));
    outer.go.store(true);
    ASSERT_TRUE(eventually([&] { return innermost.waiting_threads() == other_waiters + 1; }))
        << "the nested wait never began";
    innermost.gate.open();
    ASSERT_TRUE(eventually([&] { return returned.load(); })) << "a nested wait never returned";
    outer_waiter.join();
    holder.join();
    EXPECT_TRUE(outer.inner_was_done.load());
    EXPECT_EQ(outer.current_state(), JOB_DONE);
    EXPECT_EQ(innermost.current_state(), JOB_DONE);
    worker_threads_stop();
}

TEST_F(worker_pool_busy_threads, stop_runs_every_job_still_queued)
{
    counting_job_t jobs[3];
    for (auto& job : jobs)
        job.submit();
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (auto& b : blockers_)
            b->gate.open();
    });
    worker_threads_stop();
    opener.join();
    for (auto& job : jobs) {
        EXPECT_EQ(job.current_state(), JOB_DONE);
        EXPECT_EQ(job.runs.load(), 1);
    }
    // The pool starts again after a stop.
    worker_threads_start();
    counting_job_t again;
    again.submit();
    again.wait();
    EXPECT_EQ(again.runs.load(), 1);
}

TEST(worker_pool_death, destroying_a_queued_job_is_a_broken_contract)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // No workers: the job stays queued.
            auto job = std::make_unique<counting_job_t>();
            job->submit();
            job.reset();
        },
        "A worker job was destroyed while queued or running.");
}

// Queued again while a worker runs it, a job would be popped a second time
// after its owner may have freed it.
TEST(worker_pool_threads_death, submitting_a_running_job_is_a_broken_contract)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            worker_threads_start();
            blocking_job_t job;
            job.submit();
            wait_until([&] { return job.started.load() == 1; });
            job.submit();
        },
        "A running worker job was submitted again.");
}

// A job whose run waits for a job: itself, or the one it names.
struct waiting_job_t : worker_job_t {
    void run() override
    {
        started.store(true);
        (target ? target : this)->wait();
    }
    worker_job_t* target = nullptr;
    std::atomic<bool> started{false};
};

// A wait that could never end is a broken contract, not a hang: a job that
// waits for itself on a worker or where a waiter runs it, and two jobs that
// wait for each other.
TEST(worker_pool_threads_death, a_job_waiting_for_itself_is_a_broken_contract)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* label;
        void (*body)();
    } cases[] = {
        {"on a worker",
         [] {
             worker_threads_start();
             waiting_job_t job;
             job.submit();
             wait_until([&] { return job.started.load(); });
             job.wait();
         }},
        {"run by its waiter",
         [] {
             waiting_job_t job;
             job.submit();
             job.wait();
         }},
        {"through the job it waits for",
         [] {
             waiting_job_t first, second;
             first.target = &second;
             second.target = &first;
             first.submit();
             second.submit();
             first.wait();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DEATH(c.body(), "A worker job waits for itself: the wait would never end.");
    }
}

}  // namespace
}  // namespace zarel
