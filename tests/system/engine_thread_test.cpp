// Threads the engine starts run on every processor of the process, although
// the main thread is pinned to one for its timer readings.
#include "system/engine_thread.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace zarel
