/*
 * Checks the asynchronous file layer on real files: a read or write returns a request at once, an
 * IO thread serves it in slices, and wait or release_request retires it and reports success. Each
 * test gets its own io system and temporary folder. One test records the issued slices through an
 * observer, into a vector shared under a mutex; others go through fs_open to cover the layer
 * above, and start and stop the file system themselves. The rest covers folders, stats and
 * repeated creation.
 */
#include "ufs/io_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/posix_io_system.h"
#include "ufs/fs.h"
#include "support/temp_folder.h"

namespace zarel {
namespace {

using test::temp_folder_t;

// One record per slice the observer reports. The request pointer is only compared, to tell which
// slices belong together, and is never followed.
struct issued_slice_t {
    const void* request;
    uint64_t bytes;
    bool write;
    uint32_t in_flight;
};

// Guards the vector below, which the observer fills while the IO thread works and the test thread
// clears and reads.
std::mutex slices_mutex;
std::vector<issued_slice_t> slices;

void record_slice(const void* request, uint64_t bytes, bool write, uint32_t in_flight)
{
    std::lock_guard lock(slices_mutex);
    slices.push_back({request, bytes, write, in_flight});
}

// The i / 509 term tells slices apart. At the slice starts 0, 65536, 131072 and 196608 the bytes
// are 0, 128, 1 and 130, so a slice stored in another's place fails the comparison.
std::string system_pattern_bytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char((i * 7 + i / 509) & 0xFF);
    return bytes;
}

class io_system_threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        io_ = create_io_system();
        std::lock_guard lock(slices_mutex);
        // The vector outlives a single test, so records of an earlier one are dropped here.
        slices.clear();
    }
    void TearDown() override
    {
        // The observer is removed before the io system is destroyed.
        set_io_slice_observer(nullptr);
        io_.reset();
    }

    temp_folder_t folder_;
    std::unique_ptr<io_system_t> io_;
};

TEST_F(io_system_threads, reads_go_in_slices_and_writes_in_one)
{
    const std::string bytes = system_pattern_bytes(200000);
    io_file_t* file = io_->create((folder_ / "p.bin").c_str());
    ASSERT_NE(file, nullptr);
    set_io_slice_observer(record_slice);

    fs_request_t write = io_->write_async(file, bytes.data(), bytes.size(), 0, 1);
    ASSERT_NE(write, nullptr);
    // Waiting here puts the write's slice first in the record, ahead of all the reads.
    ASSERT_TRUE(io_->wait(write));

    // Several reads started back to back: each is issued whole before the
    // next begins, and never more than eight slices are in flight.
    std::vector<std::string> targets(4, std::string(bytes.size(), '\0'));
    // The target strings are created at full size beforehand, because their buffers must not move
    // while reads are writing into them.
    std::vector<fs_request_t> reads;
    for (std::string& target : targets)
        reads.push_back(io_->read_async(file, target.data(), target.size(), 0, 1));
    for (size_t i = 0; i < reads.size(); ++i) {
        ASSERT_TRUE(io_->wait(reads[i]));
        EXPECT_EQ(targets[i], bytes);
    }
    set_io_slice_observer(nullptr);

    std::lock_guard lock(slices_mutex);
    // One slice for the write plus four for each of the four reads makes 17.
    ASSERT_EQ(slices.size(), 1u + 4 * 4);
    EXPECT_TRUE(slices[0].write);
    EXPECT_EQ(slices[0].bytes, 200000u);
    for (size_t r = 0; r < 4; ++r) {
        // 200000 bytes are 3 * 65536 + 3392, so the last slice is short.
        const std::vector<uint64_t> expected = {65536, 65536, 65536, 3392};
        for (size_t p = 0; p < 4; ++p) {
            const issued_slice_t& slice = slices[1 + r * 4 + p];
            // Read r owns the slices from 1 + r * 4; for r = 2 these are 9 to 12. Equal request
            // pointers prove that reads are not interleaved.
            EXPECT_EQ(slice.request, slices[1 + r * 4].request);
            EXPECT_EQ(slice.bytes, expected[p]);
            EXPECT_FALSE(slice.write);
        }
    }
    for (const issued_slice_t& slice : slices)
        EXPECT_LE(slice.in_flight, io_system_t::max_slices_in_flight);
    io_->close(file);
}

TEST_F(io_system_threads, failed_and_empty_requests_finish)
{
    io_file_t* file = io_->create((folder_ / "short.bin").c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(io_->wait(io_->write_async(file, "12345", 5, 0, 1)));

    char buffer[100000];
    // Past the end, partly past the end, spanning several slices past the end.
    for (uint64_t position : {10ull, 3ull, 0ull}) {
        SCOPED_TRACE(position);
        // The file holds 5 bytes. At 10 there is nothing, at 3 only 2 of the 5 requested bytes
        // exist, and at 0 the 100000 requested bytes span two slices. A read that comes up short
        // counts as failed.
        fs_request_t request = io_->read_async(file, buffer, position == 0 ? sizeof buffer : 5, position, 1);
        ASSERT_NE(request, nullptr);
        EXPECT_FALSE(io_->wait(request));
    }
    // A request for 0 bytes is a real request: it is done at once, and wait reports success.
    fs_request_t empty = io_->read_async(file, buffer, 0, 0, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(io_->is_done(empty));
    EXPECT_TRUE(io_->wait(empty));
    // A null file gives a null request, and waiting on null is a failure, so the two calls can be
    // chained without a check between them.
    EXPECT_EQ(io_->read_async(nullptr, buffer, 1, 0, 1), nullptr);
    EXPECT_FALSE(io_->wait(nullptr));
    io_->close(file);

    // A missing file never gets a handle, and its opening reports the error.
    EXPECT_EQ(io_->open_read((folder_ / "missing.bin").c_str()), nullptr);
    EXPECT_EQ(io_->open_read(folder_.path().c_str()), nullptr);  // folders are not files
    fs_startup();
    // Capturing has to begin before the open, which writes its error to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fs_open((folder_ / "missing.bin").c_str(), FS_OPEN_READ, FS_DEVICE_NATIVE), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[fs] Unable to open file for reading."), std::string::npos);
    fs_shutdown();
}

TEST_F(io_system_threads, a_request_is_done_only_once_served)
{
    const std::string bytes = system_pattern_bytes(300000);
    folder_.put("d.bin", bytes);
    io_file_t* file = io_->open_read((folder_ / "d.bin").c_str());
    ASSERT_NE(file, nullptr);
    std::string target(bytes.size(), '\0');
    fs_request_t request = io_->read_async(file, target.data(), target.size(), 0, 1);
    // Polling does not retire the request; release_request does that below and also returns its
    // result.
    while (!io_->is_done(request))
        std::this_thread::yield();
    EXPECT_EQ(target, bytes);  // the event is signalled after the last byte
    EXPECT_TRUE(io_->release_request(request));
    io_->close(file);
}

TEST_F(io_system_threads, concurrent_readers_share_the_io_thread)
{
    const std::string bytes = system_pattern_bytes(1 << 20);
    folder_.put("shared.bin", bytes);
    fs_startup();
    std::vector<std::thread> readers;
    // One slot per thread, so the threads count without a lock. The final comparison then shows
    // which reader failed.
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t) {
        // t is captured by value, since the loop changes it while the thread runs.
        readers.emplace_back([&, t] {
            auto file = fs_open((folder_ / "shared.bin").c_str(), FS_OPEN_READ, FS_DEVICE_NATIVE);
            if (!file) {
                ++mismatches[t];
                return;
            }
            // Seeding with the thread's number makes every run use the same reads.
            std::mt19937 random(t);
            std::string got;
            for (int i = 0; i < 60; ++i) {
                // Every third read asks for up to 199999 bytes and may take several slices; the
                // others stay below 300 bytes. The count is always smaller than the 1048576-byte
                // file, so the modulus in the next line is positive and the read ends inside the
                // file.
                size_t count = random() % (i % 3 == 0 ? 200000 : 300);
                size_t position = random() % (bytes.size() - count);
                got.assign(count, '\0');
                file->set_position(position);
                if (!file->read(got.data(), count) || got != bytes.substr(position, count))
                    ++mismatches[t];
            }
        });
    }
    // All readers, and the files they opened, must be finished before the file system shuts down.
    for (std::thread& reader : readers)
        reader.join();
    fs_shutdown();
    EXPECT_EQ(mismatches, std::vector<int>(6, 0));
}

TEST_F(io_system_threads, directories_and_stats)
{
    const std::string sub = folder_ / "sub";
    EXPECT_TRUE(io_->make_directory(sub.c_str()));
    EXPECT_TRUE(io_->make_directory(sub.c_str()));  // existing counts as made
    folder_.put("sub/f.txt", "abc");
    fs_stat_t info;
    ASSERT_TRUE(io_->stat_path(sub.c_str(), &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_DIRECTORY));
    ASSERT_TRUE(io_->stat_path((sub + "/f.txt").c_str(), &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_FILE));
    EXPECT_EQ(info.size, 3u);
    // A null result pointer is allowed and turns the call into a test for existence.
    EXPECT_TRUE(io_->stat_path((sub + "/f.txt").c_str(), nullptr));
    EXPECT_FALSE(io_->stat_path((sub + "/none").c_str(), &info));

    // A map, because the order of entries is not fixed.
    std::map<std::string, uint32_t> entries;
    auto iterator = io_->open_iterator(sub.c_str());
    std::string name;
    uint32_t type = 0;
    while (iterator->next(name, type))
        entries[name] = type;
    // An iterator that has reached its end stays there.
    EXPECT_FALSE(iterator->next(name, type));
    // Unlike the device listings, this level reports "." and ".."; the type is 2 for folders and 1
    // for the file.
    EXPECT_EQ(entries, (std::map<std::string, uint32_t>{{".", 2}, {"..", 2}, {"f.txt", 1}}));
    std::string missing_name;
    // A missing folder still gives an iterator, one that yields nothing.
    EXPECT_FALSE(io_->open_iterator((sub + "/none").c_str())->next(missing_name, type));

    EXPECT_FALSE(io_->remove_directory(sub.c_str()));  // not empty
    EXPECT_TRUE(io_->remove((sub + "/f.txt").c_str()));
    EXPECT_FALSE(io_->remove((sub + "/f.txt").c_str()));
    EXPECT_TRUE(io_->remove_directory(sub.c_str()));
}

TEST_F(io_system_threads, destroying_ends_the_thread_and_can_repeat)
{
    for (int i = 0; i < 3; ++i) {
        // Runs beside the fixture's own io system and is destroyed at the end of each round, after
        // its file was closed. From the second round on, create meets an existing file and must
        // still succeed.
        auto io = create_io_system();
        io_file_t* file = io->create((folder_ / "r.bin").c_str());
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(io->wait(io->write_async(file, "x", 1, 0, 1)));
        io->close(file);
    }
}

}  // namespace
}  // namespace zarel
