/*
 * Checks the cache that reads whole files ahead of use: opening an entry starts the read,
 * collecting waits for it and hands out the bytes, and releasing gives the entry back. The first
 * fixture puts a scripted device at the root, which decides whether reads start, finish or fail
 * and counts them. The second uses the native device and real files, so a real IO thread does the
 * work. The root device and the entry count are shared by the whole process, so both fixtures
 * restore the former root, and entries must be released before a test ends.
 */
#include "ufs/io_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/posix_io_system.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "system/system_memory.h"
#include "ufs/fs.h"
#include "ufs/scripted_device.h"
#include "support/temp_folder.h"

namespace zarel {
namespace {

using test::scripted_device_t;

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is (3328 +
// 1) & 0xFF = 1. Data that lands at a wrong offset therefore shows up in a comparison.
std::string cache_pattern_bytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char((i * 13 + i / 251) & 0xFF);
    return bytes;
}

class io_cache_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is process-wide, so the old one is kept for TearDown.
        previous_root_ = fs_root_device();
        fs_set_root_device(&device_);
        device_.files["/prefab/a.pdd"] = cache_pattern_bytes(5000);
        device_.files["/prefab/empty.pdd"] = "";
    }
    void TearDown() override
    {
        // Each test must have released what it opened; a leaked entry would spoil the counts of
        // the tests that follow.
        EXPECT_EQ(io_cache_live_entries(), 0u);
        fs_set_root_device(previous_root_);
    }

    scripted_device_t device_;
    test::recording_handler_t log_;
    fs_device_t* previous_root_ = nullptr;
};

// Opening starts the read, and collecting twice yields the same pointer without a second read. The
// request is finished by the first collect, so release finds nothing left to finish.
TEST_F(io_cache_test, bytes_named_earlier_are_served_by_the_one_background_read)
{
    io_cache_entry_t* entry = io_cache_open("/prefab/a.pdd");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(device_.reads_started, 1);  // started on open, before anyone asks
    EXPECT_EQ(entry->size, 5000u);
    EXPECT_TRUE(io_cache_is_ready(entry));

    const uint8_t* data = io_cache_collect(entry);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 5000), device_.files["/prefab/a.pdd"]);
    EXPECT_EQ(io_cache_collect(entry), data);
    EXPECT_EQ(device_.reads_started, 1);
    EXPECT_EQ(device_.requests_finished, 1);

    io_cache_release(entry);
    EXPECT_EQ(device_.requests_finished, 1);  // a collected request is not finished twice
}

TEST_F(io_cache_test, read_still_running_is_not_ready_and_collecting_waits_for_it)
{
    // Keeps started reads pending, so the entry is open but not ready and collect has to finish
    // the request itself.
    device_.reads_done = false;
    io_cache_entry_t* entry = io_cache_open("/prefab/a.pdd");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(io_cache_is_ready(entry));
    EXPECT_EQ(device_.requests_finished, 0);
    const uint8_t* data = io_cache_collect(entry);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(device_.requests_finished, 1);
    EXPECT_EQ(std::memcmp(data, device_.files["/prefab/a.pdd"].data(), entry->size), 0);
    EXPECT_TRUE(io_cache_is_ready(entry));  // nothing pending any more
    io_cache_release(entry);
}

TEST_F(io_cache_test, failed_background_read_is_a_failure_not_data)
{
    // This read starts normally and fails only when it is finished, so open still returns an entry
    // and the failure appears at collect.
    device_.failing_reads.insert("/prefab/a.pdd");
    io_cache_entry_t* entry = io_cache_open("/prefab/a.pdd");
    ASSERT_NE(entry, nullptr);

    EXPECT_EQ(io_cache_collect(entry), nullptr);
    EXPECT_TRUE(log_.has("[iocache] failed finish IO requset on cache mapping (/prefab/a.pdd)", LOG_ERROR));
    // Asking again neither reports again nor finishes the request a second time.
    log_.messages.clear();
    // The failure is remembered: the finished count stays at 1 through this call and the release.
    EXPECT_EQ(io_cache_collect(entry), nullptr);
    EXPECT_TRUE(log_.messages.empty());
    EXPECT_EQ(device_.requests_finished, 1);
    io_cache_release(entry);
    EXPECT_EQ(device_.requests_finished, 1);
}

TEST_F(io_cache_test, read_that_cannot_start_fails_when_collected)
{
    device_.unstartable.insert("/prefab/a.pdd");
    io_cache_entry_t* entry = io_cache_open("/prefab/a.pdd");
    ASSERT_NE(entry, nullptr);
    // Ready means that there is nothing to wait for, not that the data is good: no read is pending
    // here, yet collect returns null.
    EXPECT_TRUE(io_cache_is_ready(entry));
    EXPECT_EQ(io_cache_collect(entry), nullptr);
    EXPECT_TRUE(log_.has("[iocache] failed finish IO requset on cache mapping (/prefab/a.pdd)", LOG_ERROR));
    io_cache_release(entry);
}

TEST_F(io_cache_test, missing_file_gives_null_with_the_open_message)
{
    EXPECT_EQ(io_cache_open("/prefab/missing.pdd"), nullptr);
    EXPECT_TRUE(log_.has("[iocache] failed to open file creating mapping (/prefab/missing.pdd)", LOG_ERROR));
    // Null is accepted by all three calls, so the result of a failed open can be passed on
    // unchecked.
    EXPECT_FALSE(io_cache_is_ready(nullptr));
    EXPECT_EQ(io_cache_collect(nullptr), nullptr);
    io_cache_release(nullptr);
}

TEST_F(io_cache_test, empty_file_is_ready_without_a_read)
{
    io_cache_entry_t* entry = io_cache_open("/prefab/empty.pdd");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(io_cache_is_ready(entry));
    // The pointer must be non-null even for 0 bytes, because null is how collect reports a
    // failure.
    EXPECT_NE(io_cache_collect(entry), nullptr);
    EXPECT_EQ(entry->size, 0u);
    EXPECT_EQ(device_.reads_started, 0);
    io_cache_release(entry);
}

// Twenty opens of one path give twenty separate live entries; they are not shared by name.
TEST_F(io_cache_test, pool_grows_past_its_first_block_and_reuses_entries)
{
    std::vector<io_cache_entry_t*> entries;
    for (int i = 0; i < 20; ++i) {
        entries.push_back(io_cache_open("/prefab/a.pdd"));
        ASSERT_NE(entries.back(), nullptr);
    }
    EXPECT_EQ(io_cache_live_entries(), 20u);
    for (io_cache_entry_t* entry : entries) {
        // Reading the path through the early pointers, after all the opens, shows that growing the
        // pool leaves existing entries where they are.
        EXPECT_STREQ(entry->path.c_str(), "/prefab/a.pdd");
        io_cache_release(entry);
    }
    io_cache_entry_t* again = io_cache_open("/prefab/a.pdd");
    // The loop releases from front to back, so the last element is the most recently released one.
    EXPECT_EQ(again, entries.back());  // the last released record comes back first
    io_cache_release(again);
    // Allowed only because no entry is open at this point; the next test shows what happens
    // otherwise.
    io_cache_shutdown();
}

TEST_F(io_cache_test, shutdown_with_open_entries_is_a_broken_contract)
{
    // This style runs the test afresh in a child process instead of continuing from a bare fork,
    // which matters once threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    io_cache_entry_t* entry = io_cache_open("/prefab/a.pdd");
    EXPECT_DEATH(io_cache_shutdown(), "IO cache shut down while entries are still open.");
    // Only the child process died. In this one the entry is still open, and TearDown expects none.
    io_cache_release(entry);
}

// The real IO thread underneath: reads counted by the slices it issues.
std::atomic<uint64_t> bytes_read{0};
// Atomic because slices are counted on the IO thread while the test thread resets and reads the
// totals.
std::atomic<uint64_t> bytes_written{0};

void count_slice(const void*, uint64_t bytes, bool write, uint32_t)
{
    (write ? bytes_written : bytes_read) += bytes;
}

class io_cache_disk_threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        fs_startup();
        previous_root_ = fs_root_device();
        // With the native device as root, a plain disk path can be given to io_cache_open.
        fs_set_root_device(fs_native_device());
        bytes_read = 0;
        bytes_written = 0;
    }
    void TearDown() override
    {
        // The observer goes first, so nothing is counted while the root is restored and the file
        // system shuts down.
        set_io_slice_observer(nullptr);
        fs_set_root_device(previous_root_);
        fs_shutdown();
    }

    test::temp_folder_t folder_;
    fs_device_t* previous_root_ = nullptr;
};

TEST_F(io_cache_disk_threads, large_file_read_once_in_the_background_and_counted_while_held)
{
    const std::string bytes = cache_pattern_bytes(3 << 20);
    folder_.put("big.pdd", bytes);
    const std::string path = folder_ / "big.pdd";
    int32_t memory_before = system_memory_count();
    // Installed after the file was written, so only the cache's own reading is counted.
    set_io_slice_observer(count_slice);

    io_cache_entry_t* entry = io_cache_open(path.c_str());
    ASSERT_NE(entry, nullptr);
    // At least the 3145728 bytes of the file must be counted as soon as it is open; bookkeeping
    // may add to that.
    EXPECT_GE(system_memory_count() - memory_before, int32_t(bytes.size()));
    const uint8_t* data = io_cache_collect(entry);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(io_cache_is_ready(entry));
    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(io_cache_collect(entry), data);
    // Exactly one file's worth: the second collect has read nothing more.
    EXPECT_EQ(bytes_read.load(), bytes.size());

    io_cache_release(entry);
    EXPECT_EQ(system_memory_count(), memory_before);
}

TEST_F(io_cache_disk_threads, release_while_reading_waits_for_the_read)
{
    // 4194304 bytes make it likely that the release arrives while the read is still running.
    // Nothing is collected, so release alone has to wait for it.
    const std::string bytes = cache_pattern_bytes(4 << 20);
    folder_.put("big.pdd", bytes);
    const std::string path = folder_ / "big.pdd";
    // Freed under a running read, the buffer would be written after free.
    for (int i = 0; i < 4; ++i)
        io_cache_release(io_cache_open(path.c_str()));
    EXPECT_EQ(io_cache_live_entries(), 0u);
}

}  // namespace
}  // namespace zarel
