/*
 * Checks the file layer on real files in a temporary folder mounted as the root device, and on
 * fake files whose writes or window refills can be made to fail. Calls go through the fs_
 * functions to the mounted device and come back as file objects, so the services must be running
 * and the device mounted before a test opens anything. Each file object has one position shared by
 * reads, writes and seeks, which makes the order of calls inside a test matter. Errors are often
 * told apart only by the log, so those tests capture stderr around the failing calls.
 */
#include "ufs/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "support/temp_folder.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

using test::temp_folder_t;

// i * 131 alone repeats every 256 bytes; the i / 251 term shifts each repeat. Byte 0 is 0 and byte
// 256 is 1, so data taken from a wrong block does not pass for the right one.
std::string pattern_bytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// The services run as in the program, with the temporary folder mounted as
// the whole root namespace.
class file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        fs_startup();
        // Needs the I/O system that fs_startup brings up. The file layer is handed a plain
        // pointer, while the fixture keeps ownership of the device.
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the layer lets go of the pointer before the device is
        // destroyed, and the services the device was built on end last.
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    // Reads from offset 0 whatever the current position, so it also works on a file that has just
    // been written or appended to.
    std::string read_all(file_t* file)
    {
        std::string bytes(size_t(file->get_size()), '\0');
        EXPECT_TRUE(read_at_position(file, bytes.data(), bytes.size(), 0));
        return bytes;
    }

    temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
};

TEST_F(file_test, open_checks_paths_and_modes)
{
    folder_.put("a.cfg", "0123456789");
    // All four calls return null, so only the log shows that each was refused for its own reason:
    // no leading slash, unknown mode 7, unknown device type 9, missing file.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fs_open_read("a.cfg"), nullptr);
    EXPECT_EQ(fs_open("/a.cfg", 7, FS_DEVICE_ROOT), nullptr);
    EXPECT_EQ(fs_open("/a.cfg", FS_OPEN_READ, 9), nullptr);
    EXPECT_EQ(fs_open_read("/missing.cfg"), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[fs] fs_open called with invalid path \"a.cfg\" (expected absolute path, starting with slash)"), std::string::npos);
    EXPECT_NE(log.find("[fs] Unknown file open mode! (/a.cfg:7)"), std::string::npos);
    EXPECT_NE(log.find("[fs] unable to retrive device pointer of specified type (9)"), std::string::npos);
    EXPECT_NE(log.find("[fs] Unable to open file for reading. (/missing.cfg)"), std::string::npos);

    auto root_file = fs_open_read("/a.cfg");
    ASSERT_NE(root_file, nullptr);
    EXPECT_EQ(root_file->device_type(), uint32_t(FS_DEVICE_ROOT));
    EXPECT_EQ(root_file->path(), "/a.cfg");
    std::string native;
    root_file->native_path(native);
    EXPECT_EQ(native, folder_ / "a.cfg");

    // The native device takes the operating-system path as it stands.
    auto native_file = fs_open((folder_ / "a.cfg").c_str(), FS_OPEN_READ, FS_DEVICE_NATIVE);
    ASSERT_NE(native_file, nullptr);
    EXPECT_EQ(native_file->device_type(), uint32_t(FS_DEVICE_NATIVE));
    EXPECT_EQ(read_all(native_file.get()), "0123456789");
}

TEST_F(file_test, append_keeps_contents_and_starts_at_the_end)
{
    folder_.put("ten.bin", "0123456789");
    auto existing = fs_open("/ten.bin", FS_OPEN_APPEND, FS_DEVICE_ROOT);
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(existing->get_position(), 10u);
    ASSERT_TRUE(existing->write("ab", 2));
    EXPECT_EQ(read_all(existing.get()), "0123456789ab");

    // Neither the file nor its two folders exist yet. Append makes them and starts at 0, the end
    // of an empty file.
    auto fresh = fs_open("/sub/dir/new.bin", FS_OPEN_APPEND, FS_DEVICE_ROOT);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->get_position(), 0u);
    EXPECT_EQ(fresh->get_size(), 0u);

    // Create truncates, and makes the folders on the way.
    auto created = fs_open_create("/ten.bin");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->get_size(), 0u);
}

TEST_F(file_test, buffered_reads_match_one_large_read)
{
    const std::string bytes = pattern_bytes(30000);
    folder_.put("big.bin", bytes);
    auto file = fs_open_read("/big.bin");
    ASSERT_NE(file, nullptr);
    // A large read sits between two small ones. The second small read must carry on at byte 20003,
    // so the large one has to leave both the position and the window in a usable state.
    std::string got(20006, '\0');
    ASSERT_TRUE(file->read(got.data(), 3));
    ASSERT_TRUE(file->read(got.data() + 3, 20000));
    ASSERT_TRUE(file->read(got.data() + 20003, 3));
    EXPECT_EQ(got, bytes.substr(0, 20006));
    EXPECT_EQ(file->get_position(), 20006u);

    // Byte by byte across a window boundary.
    ASSERT_TRUE(file->seek(8190, 0));
    std::string small(5, '\0');
    for (char& c : small)
        ASSERT_TRUE(file->read(&c, 1));
    EXPECT_EQ(small, bytes.substr(8190, 5));

    // A null destination skips.
    ASSERT_TRUE(file->seek(0, 0));
    ASSERT_TRUE(file->read(nullptr, 100));
    char one = 0;
    ASSERT_TRUE(file->read(&one, 1));
    EXPECT_EQ(one, bytes[100]);
}

TEST_F(file_test, reads_past_the_end_fail_and_keep_the_position)
{
    folder_.put("f.bin", pattern_bytes(100));
    auto file = fs_open_read("/f.bin");
    ASSERT_NE(file, nullptr);
    char buffer[20000];
    // Only four bytes are left, so a short count and one far longer than the file must both fail
    // whole, without handing out the four. Skipping with a null destination obeys the same limit.
    for (uint64_t count : {10ull, 20000ull}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(file->seek(-4, 2));
        EXPECT_EQ(file->get_position(), 96u);
        EXPECT_FALSE(file->read(buffer, count));
        EXPECT_EQ(file->get_position(), 96u);
        EXPECT_FALSE(file->read(nullptr, count));
    }
    // Works only because the failed reads left the position at 96; it takes the last four bytes,
    // and the next read finds none.
    EXPECT_TRUE(file->read(buffer, 4));
    EXPECT_FALSE(file->read(buffer, 1));
}

TEST_F(file_test, seek_origins)
{
    folder_.put("f.bin", pattern_bytes(100));
    auto file = fs_open_read("/f.bin");
    ASSERT_NE(file, nullptr);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end: 10, then 10
    // + 5 = 15, later 100 - 4 = 96. Any other origin is refused and moves nothing.
    ASSERT_TRUE(file->seek(10, 0));
    ASSERT_TRUE(file->seek(5, 1));
    EXPECT_EQ(file->get_position(), 15u);
    EXPECT_FALSE(file->seek(1, 3));
    EXPECT_EQ(file->get_position(), 15u);
    ASSERT_TRUE(file->seek(-4, 2));
    EXPECT_EQ(file->get_position(), 96u);
    // Before the start is refused rather than wrapped to the far end.
    EXPECT_FALSE(file->seek(-100, 1));
    EXPECT_EQ(file->get_position(), 96u);
}

TEST_F(file_test, a_write_refreshes_the_read_window)
{
    folder_.put("w.bin", pattern_bytes(1000));
    auto file = fs_open("/w.bin", FS_OPEN_APPEND, FS_DEVICE_ROOT);
    ASSERT_NE(file, nullptr);
    // Append opens at the end, so the position must go back before there is anything to read.
    ASSERT_TRUE(file->seek(0, 0));
    char c = 0;
    ASSERT_TRUE(file->read(&c, 1));  // fills the window
    ASSERT_TRUE(file->seek(50, 0));
    // Bytes 50 to 52 are already held in the window, so a write that went to disk alone would
    // leave old bytes for the next read.
    ASSERT_TRUE(file->write("XYZ", 3));
    ASSERT_TRUE(file->seek(49, 0));
    char got[5] = {};
    ASSERT_TRUE(file->read(got, 5));
    const std::string bytes = pattern_bytes(1000);
    // The read from 49 to 53 takes one old byte on each side of the new three, which also shows
    // that the write did not spill over.
    EXPECT_EQ(std::string(got, 5), std::string(1, bytes[49]) + "XYZ" + bytes[53]);
}

TEST_F(file_test, positions_beyond_four_gib)
{
    // 5 GiB does not fit in 32 bits; a position cut to that size would land at 1 GiB.
    const uint64_t far = 5ull << 30;
    auto file = fs_open_create("/sparse.bin");
    ASSERT_NE(file, nullptr);
    // Moving past the end is allowed and changes no size; the write that follows extends the file
    // and leaves a gap that reads as zeros.
    file->set_position(far);
    ASSERT_TRUE(file->write("Q", 1));
    EXPECT_EQ(file->get_position(), far + 1);
    EXPECT_EQ(file->get_size(), far + 1);

    ASSERT_TRUE(file->seek(-1, 2));
    EXPECT_EQ(file->get_position(), far);
    char c = 0;
    ASSERT_TRUE(file->read(&c, 1));
    EXPECT_EQ(c, 'Q');
    // The position is far + 1 after reading Q, so nine back is far - 8: eight zeros of the gap,
    // then Q.
    ASSERT_TRUE(file->seek(-9, 1));
    char tail[9] = {};
    ASSERT_TRUE(file->read(tail, 9));
    EXPECT_EQ(std::string(tail, 9), std::string(8, '\0') + "Q");
    file.reset();

    auto appended = fs_open("/sparse.bin", FS_OPEN_APPEND, FS_DEVICE_ROOT);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->get_position(), far + 1);
    ASSERT_TRUE(appended->write("R", 1));
    char both[2] = {};
    // Starts at far, below the append position, and so covers the last byte of the first session
    // and the one just appended.
    ASSERT_TRUE(read_at_position(appended.get(), both, 2, far));
    EXPECT_EQ(std::string(both, 2), "QR");
}

TEST_F(file_test, text_lines_and_strings)
{
    folder_.put("lines.txt", "a\r\n\r\nb\r\n");
    folder_.put("empty.txt", "");
    // The temporary file object lives until the end of this statement, long enough for the read;
    // the returned lines do not depend on it. The blank line is dropped and the \r of each line
    // end is removed.
    auto lines = read_text_lines(fs_open_read("/lines.txt").get());
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(*lines, (std::vector<std::string>{"a", "b"}));
    auto none = read_text_lines(fs_open_read("/empty.txt").get());
    // An empty file gives an empty list, which is a different answer from null.
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());

    auto out = fs_open_create("/s.bin");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(file_write_string(out.get(), "abc"));
    file_printf(out.get(), "%d-%s", 42, "x");
    // The string is stored as an eight-byte length, low byte first, then its characters with no
    // terminator. file_printf adds its text bare, so the total is 8 + 3 + 4 = 15 bytes.
    EXPECT_EQ(read_all(out.get()), std::string("\x03\0\0\0\0\0\0\0abc42-x", 15));
}

TEST_F(file_test, whole_file_load)
{
    const std::string bytes = pattern_bytes(200000);
    folder_.put("data/whole.bin", bytes);
    std::vector<uint8_t> data;
    const uint8_t* loaded = load_file_to_memory("/data/whole.bin", data);
    ASSERT_NE(loaded, nullptr);
    // The vector holds exactly the file's bytes, with no terminator added.
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);

    testing::internal::CaptureStderr();
    EXPECT_EQ(load_file_to_memory("/data/missing.bin", data), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ld] failed to open /data/missing.bin"), std::string::npos);
}

// A destination with room for so many bytes and no more, as a disk that
// fills.
class full_disk_file_t final : public file_t {
public:
    explicit full_disk_file_t(uint64_t room) : file_t("/full.bin"), room_(room) {}
    bool write(const void*, uint64_t count) override
    {
        // A write that does not fit is refused whole and leaves the position alone. With room for
        // 8192 bytes the chunks at 0 and 4096 pass, and the one at 8192 fails because it would end
        // at 12288.
        if (get_position() + count > room_)
            return false;
        set_position(get_position() + count);
        return true;
    }

private:
    uint64_t room_;
};

TEST_F(file_test, copies_go_in_chunks_and_rewind_both_files)
{
    // Three full chunks and a last one of 17 bytes, so the short final chunk is covered too.
    const std::string bytes = pattern_bytes(4096 * 3 + 17);
    folder_.put("src.bin", bytes);
    auto source = fs_open_read("/src.bin");
    ASSERT_NE(source, nullptr);
    // The copy must begin at 0 even though the source stands at 100; the size check below would
    // otherwise come out 100 bytes short.
    ASSERT_TRUE(source->seek(100, 0));

    // Disk to memory and back, as the editor keeps its snapshots.
    mem_file_t memory;
    ASSERT_TRUE(fs_copy(source.get(), &memory));
    EXPECT_EQ(source->get_position(), 0u);
    EXPECT_EQ(memory.get_position(), 0u);
    EXPECT_EQ(memory.size(), bytes.size());
    auto back = fs_open_create("/back.bin");
    // Needs no rewind of its own, as the copy before it left the memory file at 0.
    ASSERT_TRUE(fs_copy(&memory, back.get()));
    EXPECT_EQ(read_all(back.get()), bytes);

    // The folder /copies does not exist yet and is made on the way.
    ASSERT_TRUE(ufs_copy("/src.bin", "/copies/dst.bin"));
    EXPECT_EQ(read_all(fs_open_read("/copies/dst.bin").get()), bytes);

    // The copy went through a temporary file, which is gone.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "copies/dst.bin.tmp"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(ufs_copy("/none.bin", "/x.bin"));
    EXPECT_EQ(ufs_copy_file("/none.bin", "/x.bin"), ufs_copy_result_t::no_source);
    // A disk that fills after two chunks: the report names the destination
    // and the offset of the chunk that failed.
    full_disk_file_t full(2 * 4096);
    EXPECT_FALSE(fs_copy(source.get(), &full));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ufs_copy] Cannot open /none.bin."), std::string::npos);
    EXPECT_NE(log.find("[fs_copy] error writing block: /full.bin @ 8192 (chunk size 4096)"), std::string::npos);
    EXPECT_NE(log.find("[fs_copy] failed to copy files!"), std::string::npos);
}

TEST_F(file_test, listing_exists_and_directories)
{
    folder_.put("fx/a.rfx", "1");
    folder_.put("fx/b.txt", "2");
    folder_.put("fx/sub/c.rfx", "3");
    folder_.put("fx/sub.rfx/d.txt", "4");  // a folder named like a match is never a match
    folder_.put("fx/.svn/e.rfx", "5");
    fs_dir_list_t found;
    // Walks into subfolders and gives each name as a path from the root, leaving out what lies
    // under .svn.
    list_directory(found, "/fx", ".rfx");
    std::vector<std::string> names;
    for (const auto& entry : found) {
        EXPECT_EQ(entry.type, uint32_t(FS_ENTRY_FILE));
        names.push_back(entry.name);
    }
    // A directory hands out its entries in no fixed order, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"/fx/a.rfx", "/fx/sub/c.rfx"}));

    fs_dir_list_t everything;
    list_directory(everything, "/fx", "");
    // An empty suffix matches each file: a.rfx, b.txt, sub/c.rfx and sub.rfx/d.txt. Folders are
    // not entries of their own, and .svn stays out.
    EXPECT_EQ(everything.size(), 4u);

    EXPECT_TRUE(fs_file_exists("/fx/a.rfx"));
    // A folder is there but does not count as a file.
    EXPECT_FALSE(fs_file_exists("/fx/sub"));
    EXPECT_FALSE(fs_file_exists("/fx/none"));
    EXPECT_TRUE(native_directory_exists(folder_.path().c_str()));
    EXPECT_FALSE(native_directory_exists((folder_ / "fx/a.rfx").c_str()));

    EXPECT_TRUE(fs_make_parent_directory("/made/deep/file.txt"));
    EXPECT_TRUE(native_directory_exists((folder_ / "made/deep").c_str()));
}

TEST_F(file_test, device_refuses_paths_that_leave_its_folder)
{
    temp_folder_t outside;
    outside.put("secret.txt", "x");
    // Climbs out of the mounted folder and down into the other one. If both have the same parent,
    // this names a file that exists, so the refusals below cannot be put down to a missing file.
    std::string climb = "/../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(root_->open_read(climb.c_str()), nullptr);
    EXPECT_EQ(root_->create("/../escape.txt"), nullptr);
    EXPECT_FALSE(root_->stat(climb.c_str(), nullptr));
    EXPECT_FALSE(root_->remove(climb.c_str()));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[fs] path leaves its device, refused"), std::string::npos);
    // The file is still there, so remove() was refused before it touched the disk.
    EXPECT_TRUE(std::filesystem::exists(outside / "secret.txt"));
}

TEST_F(file_test, device_listing_and_validity)
{
    folder_.put("l/.svn/x", "1");
    folder_.put("l/file.txt", "2");
    folder_.put("l/folder/y", "3");
    // The flag changes only the names, which are bare or carry the path from the device root. The
    // listing covers one level: folder appears, the y inside it does not, and .svn is left out.
    for (bool full : {false, true}) {
        auto listing = root_->list("/l", full);
        ASSERT_NE(listing, nullptr);
        std::vector<std::pair<std::string, uint32_t>> entries;
        for (const auto& entry : *listing)
            entries.emplace_back(entry.name, entry.type);
        std::sort(entries.begin(), entries.end());
        const std::string prefix = full ? "/l/" : "";
        EXPECT_EQ(entries, (std::vector<std::pair<std::string, uint32_t>>{{prefix + "file.txt", 1}, {prefix + "folder", 2}}));
    }
    EXPECT_TRUE(root_->make_directory("/l/folder/z"));
    EXPECT_TRUE(root_->remove_directory("/l/folder/z"));
    EXPECT_EQ(root_->valid, 1);
    // Building a device on a missing folder does not fail by itself; the valid field is where the
    // caller finds out.
    native_device_t missing(fs_io_system(), folder_ / "none");
    EXPECT_EQ(missing.valid, 0);
    // The third argument makes the device read-only: creating and removing are refused, while
    // opening for reading still works.
    native_device_t read_only(fs_io_system(), folder_.path(), true);
    EXPECT_EQ(read_only.create("/l/new.txt"), nullptr);
    EXPECT_FALSE(read_only.remove("/l/file.txt"));
    EXPECT_NE(read_only.open_read("/l/file.txt"), nullptr);
}

TEST_F(file_test, rename_replaces_the_destination)
{
    folder_.put("save.cfg", "old");
    auto temp = fs_open_create("/save.cfg.tmp");
    ASSERT_TRUE(temp->write("new", 3));
    // Closes the file before the rename, so it is complete when it takes over the other name.
    temp.reset();
    ASSERT_TRUE(root_->rename("/save.cfg.tmp", "/save.cfg"));
    EXPECT_EQ(read_all(fs_open_read("/save.cfg").get()), "new");
    EXPECT_FALSE(fs_file_exists("/save.cfg.tmp"));
}

TEST_F(file_test, read_only_files_stat_and_open_as_files)
{
    folder_.put("ro.txt", "read me");
    // With write permission gone, the open below works for an ordinary user only if reading asks
    // for no write access.
    ASSERT_EQ(chmod((folder_ / "ro.txt").c_str(), 0444), 0);
    fs_stat_t info;
    ASSERT_TRUE(root_->stat("/ro.txt", &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_FILE));
    EXPECT_EQ(info.size, 7u);
    EXPECT_GT(info.time, 116444736000000000ull);  // after 1970 in Windows file time
    auto file = fs_open_read("/ro.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_all(file.get()), "read me");
    // The open file and the device's stat must report the same time in the same unit.
    EXPECT_EQ(file->get_time(), info.time);
}

// A file whose reads can be made to fail, to see the read window's own report.
class failing_file_t final : public file_t {
public:
    failing_file_t() : file_t("/failing.bin") {}
    // Fills each request with the low byte of its start position, so a byte read later tells which
    // refill it came from. The returned address is the token that wait() expects back.
    fs_request_t read_async(void* destination, uint64_t count, uint64_t position, uint8_t) override
    {
        if (fail)
            return nullptr;
        std::memset(destination, int(position & 0xFF), count);
        return this;
    }
    bool wait(fs_request_t request) override { return request == this; }
    bool stat(fs_stat_t& out) override
    {
        out.type = FS_ENTRY_FILE;
        // Large enough that position 9000 lies inside the file, so the failed read comes from the
        // refill and not from the check against the end.
        out.size = 100000;
        return true;
    }
    bool fail = false;
};

TEST_F(file_test, a_failed_window_refill_is_reported)
{
    failing_file_t file;
    char c = 0;
    ASSERT_TRUE(file.read(&c, 1));
    file.fail = true;
    ASSERT_TRUE(file.read(&c, 1));  // still inside the window
    file.set_position(9000);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.read(&c, 1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[fs] read - buffer update failed (/failing.bin)"), std::string::npos);
    EXPECT_EQ(file.get_position(), 9000u);
    file.fail = false;
    ASSERT_TRUE(file.read(&c, 1));
    // 9000 is 35 * 256 + 40, so the byte is 40 when the refill starts at 9000 itself; a refill
    // starting at 8192 would give 0. It also shows that the failed refill left no old window
    // behind to be served as new.
    EXPECT_EQ(c, char(9000 & 0xFF));
}

TEST_F(file_test, get_size_of_an_unstattable_file_is_fatal)
{
    // This style starts the test program afresh for the dying statement instead of carrying on
    // from a bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    file_t bare("/bare");
    // A plain file_t has no way to stat itself, and get_size() ends the program rather than report
    // a size that callers might take for an empty file.
    EXPECT_DEATH(bare.get_size(), "Failed to stat opened file!");
}

}  // namespace
}  // namespace zarel
