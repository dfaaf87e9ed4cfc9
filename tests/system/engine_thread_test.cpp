// Threads the engine starts run on every processor of the process, although
// the main thread is pinned to one for its timer readings.
#include "system/engine_thread.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash_handler.h"
#include "platform/posix_io_system.h"
#include "support/temp_folder.h"
#include "system/timer.h"
#include "system/worker_pool.h"
#include "ufs/io_system.h"

namespace zarel {
namespace {

std::mutex seen_mutex;
std::vector<cpu_set_t> seen_masks;

void record_own_mask()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    sched_getaffinity(0, sizeof mask, &mask);
    std::lock_guard lock(seen_mutex);
    seen_masks.push_back(mask);
}

void record_on_io_thread(const void*, uint64_t, bool, uint32_t) { record_own_mask(); }

struct mask_job_t : worker_job_t {
    void run() override { record_own_mask(); }
};

TEST(engine_thread_threads, every_thread_gets_the_whole_process_mask)
{
    // An earlier test of this program may have pinned the thread already.
    timer_unpin_current_thread();
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    timer_init();
    cpu_set_t pinned;
    ASSERT_EQ(sched_getaffinity(0, sizeof pinned, &pinned), 0);
    ASSERT_EQ(CPU_COUNT(&pinned), 1);

    const struct {
        const char* label;
        void (*start_and_stop)();
    } starters[] = {
        {"a thread of its own",
         [] { start_engine_thread("mask probe", record_own_mask).join(); }},
        {"the IO thread",
         [] {
             test::temp_folder_t folder;
             test::write_text_file(folder / "a.bin", "abc");
             std::unique_ptr<io_system_t> io = create_io_system();
             io_file_t* file = io->open_read((folder / "a.bin").c_str());
             ASSERT_NE(file, nullptr);
             set_io_slice_observer(record_on_io_thread);
             char bytes[3];
             EXPECT_TRUE(io->wait(io->read_async(file, bytes, sizeof bytes, 0, 1)));
             set_io_slice_observer(nullptr);
             io->close(file);
         }},
        // Stopping runs every queued job on the workers.
        {"the workers",
         [] {
             std::vector<std::unique_ptr<mask_job_t>> jobs;
             worker_threads_start();
             for (int i = 0; i < 8; ++i) {
                 jobs.push_back(std::make_unique<mask_job_t>());
                 jobs.back()->submit();
             }
             worker_threads_stop();
         }},
    };
    for (const auto& s : starters) {
        {
            std::lock_guard lock(seen_mutex);
            seen_masks.clear();
        }
        s.start_and_stop();
        std::lock_guard lock(seen_mutex);
        EXPECT_FALSE(seen_masks.empty()) << s.label;
        for (const cpu_set_t& mask : seen_masks)
            EXPECT_TRUE(CPU_EQUAL(&mask, &process)) << s.label << ": " << CPU_COUNT(&mask) << " processors";
    }
    timer_unpin_current_thread();
}

// Recurses until the thread's stack runs out (the limit is never reached;
// it only keeps the compiler from calling the recursion endless).
volatile int overflow_limit = 1 << 30;

__attribute__((noinline)) int overflow_the_stack(int depth)
{
    volatile char frame[48 * 1024];
    frame[0] = char(depth);
    if (depth >= overflow_limit)
        return frame[0];
    return overflow_the_stack(depth + 1) + frame[0];
}

void overflow_on_io_thread(const void*, uint64_t, bool, uint32_t) { overflow_the_stack(0); }

struct overflow_job_t : worker_job_t {
    void run() override { overflow_the_stack(0); }
};

// The death statement runs in this program started again, which finds the
// report's path here instead of making a folder of its own.
constexpr char report_variable[] = "TROVIK_TEST_THREAD_CRASH_REPORT";

// Each case runs in a fresh child with the crash handler installed on the
// main thread only; a child that neither faults nor ends within a minute is
// ended by its alarm, which fails the case.
void overflow_in_child(void (*overflow)(const std::string& folder))
{
    alarm(60);
    const std::string report = std::getenv(report_variable);
    install_crash_handler();
    set_crash_report_path(report.c_str());
    overflow(report.substr(0, report.rfind('/')));
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool ended_by_the_fault(int status)
{
    const bool alarm_ended = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    const bool exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return !alarm_ended && !exited_cleanly;
}

// The sanitizers give every thread an alternate stack of their own, which
// would hide a thread that lacks one: the children run without them.
std::string without_sanitizer_stacks(const char* variable)
{
    const char* options = std::getenv(variable);
    return std::string(options ? options : "") + ":use_sigaltstack=0:symbolize=0";
}

TEST(engine_thread_crash_threads, a_stack_overflow_on_any_engine_thread_writes_a_report)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<test::temp_folder_t> folder;
    std::optional<test::scoped_env_t> report_env;
    if (!std::getenv(report_variable)) {
        folder.emplace();
        folder->put("a.bin", "abc");
        report_env.emplace(report_variable, (*folder / "thread.crash").c_str());
    }
    const std::string report = std::getenv(report_variable);
    test::scoped_env_t asan("ASAN_OPTIONS", without_sanitizer_stacks("ASAN_OPTIONS").c_str());
    test::scoped_env_t tsan("TSAN_OPTIONS", without_sanitizer_stacks("TSAN_OPTIONS").c_str());

    const struct {
        const char* label;
        void (*overflow)(const std::string& folder);
    } cases[] = {
        {"a thread of its own",
         [](const std::string&) { start_engine_thread("overflow", [] { overflow_the_stack(0); }).join(); }},
        {"a worker",
         [](const std::string&) {
             worker_threads_start();
             overflow_job_t job;
             job.submit();
             // Polling: a wait would run the job on this thread.
             while (job.current_state() != JOB_DONE)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }},
        {"the IO thread",
         [](const std::string& folder) {
             std::unique_ptr<io_system_t> io = create_io_system();
             io_file_t* file = io->open_read((folder + "/a.bin").c_str());
             set_io_slice_observer(overflow_on_io_thread);
             char bytes[3];
             io->wait(io->read_async(file, bytes, sizeof bytes, 0, 1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove(report.c_str());
        EXPECT_EXIT(overflow_in_child(c.overflow), ended_by_the_fault, "");
        const std::string text = test::read_text_file(report);
        EXPECT_NE(text.find("Exception code: C00000FD STACK_OVERFLOW\n"), std::string::npos) << text;
        EXPECT_NE(text.find("overflow_the_stack"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace zarel
