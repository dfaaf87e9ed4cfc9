/*
 * Builds archives with zip_writer_t, pack_folder_to_zip or Python, mounts them as zip devices and
 * checks what comes back: member bytes, stat results, listings and log messages. The fixture
 * starts the file system around each test, keeps the archive bytes or files alive while a device
 * uses them, and records the log, since several refusals are told apart only by their message.
 * Mounting and reading fail separately: a broken directory leaves the device invalid, a single
 * unusable entry is skipped, and damaged member data shows up only when it is read. Sample texts
 * come from fixed seeds, so a run can be repeated exactly.
 */
#include "ufs/zip_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/uberfs_device.h"
#include "ufs/window_file.h"
#include "ufs/zip_writer.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

using test::recording_handler_t;
using test::temp_folder_t;

// Text that deflate shrinks but that still spans several read-ahead pieces.
std::string sample_text(size_t size, uint32_t seed)
{
    // Exactly eight words, because the index below is three bits wide; adding or removing one
    // means changing the mask too.
    static const char* const words[] = {"truck ", "road ", "diesel ", "cargo ", "night ", "bridge\n", "gear ", "fuel "};
    std::string text;
    // The multiplier spreads neighbouring seeds far apart, so members built from seeds 10, 11 and
    // so on get different texts.
    uint32_t state = seed * 2654435761u + 1;
    while (text.size() < size) {
        // A linear congruential step that relies on unsigned wrap at 32 bits. The word is picked
        // from bits 24 to 26 because the low bits of such a generator repeat after very short
        // cycles.
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 24) & 7];
    }
    // The loop stops at or past the size, at most 6 characters over since the longest word has 7,
    // so the last word may be cut here.
    text.resize(size);
    return text;
}

// Reads the whole file from position 0 in one call, which also suits deflated members because a
// freshly opened one already stands there. An empty file gives "" without any read, and a failure
// gives a marker text that no sample contains, so a plain string comparison covers both. The
// pointer must not be null; callers may pass a temporary's get(), as the temporary lives until the
// full expression ends.
std::string read_all_of(file_t* file)
{
    std::string bytes(size_t(file->get_size()), '\0');
    if (!bytes.empty() && !read_at_position(file, bytes.data(), bytes.size(), 0))
        return "<read failed>";
    return bytes;
}

// Members are built before SetUp and destroyed after TearDown, while a device held in a test
// body's local variable is gone before TearDown runs. So the file system, the log recorder and the
// archive bytes all outlast such a device.
class zip_device_test : public ::testing::Test {
protected:
    void SetUp() override { fs_startup(); }
    void TearDown() override { fs_shutdown(); }

    // The archive stays in the fixture: the memory file only views it.
    std::unique_ptr<zip_device_t> mount_bytes(std::string bytes, const char* name = "test.vkp")
    {
        // Each string sits behind its own pointer so that its characters stay put when the vector
        // grows. A short string may keep its characters inside the string object itself, and
        // moving that object would leave an earlier memory file viewing dead bytes.
        archives_.push_back(std::make_unique<std::string>(std::move(bytes)));
        const std::string& kept = *archives_.back();
        return std::make_unique<zip_device_t>(std::make_unique<mem_file_t>(kept.data(), uint32_t(kept.size())), name);
    }

    // Goes through create_zipfs_device and a real file, so paths in log messages and native paths
    // start with the temporary folder; mount_bytes shows only the name it was given.
    std::unique_ptr<zip_device_t> mount_file(const std::string& bytes, const std::string& name)
    {
        std::string path = folder_ / name;
        test::write_text_file(path, bytes);
        return create_zipfs_device(path.c_str());
    }

    temp_folder_t folder_;
    recording_handler_t log_;
    std::vector<std::unique_ptr<std::string>> archives_;
};

// A reader over a deflated member that took bytes ahead of its need (the
// map's records read in windows) hands them back: the member reads on
// after the part that was used, though it cannot go back itself.
TEST_F(zip_device_test, a_window_over_a_deflated_member_hands_back_what_it_did_not_use)
{
    // The sizes fit together: 8959 bytes used and 41 after them make 9000, so the second read must
    // end exactly at the member's end.
    const std::string text = sample_text(9000, 3);
    zip_writer_t writer;
    writer.add_file("map.mbd", text, true);
    auto device = mount_file(writer.finish(""), "maps.vkp");
    ASSERT_TRUE(device->valid);
    // The false pass is the control. Without handing back, the member already stands beyond byte
    // 8959, the set_position asks it to go back, and the read of the last 41 bytes must fail. This
    // proves that the true pass succeeds because of hand_back_unread.
    for (const bool handed_back : {false, true}) {
        SCOPED_TRACE(handed_back ? "handed back" : "kept");
        auto member = device->open_read("/map.mbd");
        ASSERT_NE(member, nullptr);
        window_file_t records(*member, 0, member->get_size());
        std::string used(8959, '\0');
        ASSERT_TRUE(records.read(used.data(), used.size()));
        if (handed_back)
            records.hand_back_unread();
        else
            member->set_position(used.size());
        std::string after(41, '\0');
        EXPECT_EQ(member->read(after.data(), after.size()), handed_back);
        if (handed_back)
            EXPECT_EQ(used + after, text);
    }
}

TEST_F(zip_device_test, stored_and_deflated_members_in_a_tree)
{
    // Large enough that one read needs several read-ahead pieces, unlike the short texts of the
    // other members.
    const std::string big = sample_text(700000, 1);
    zip_writer_t writer;
    writer.add_folder("def");
    writer.add_file("def/a.kul", "stored bytes", false);
    // No entry is written for "def/deep" itself, so the device has to make that folder from the
    // member's path. The stat and list checks below find it as a directory.
    writer.add_file("def/deep/b.kul", big, true);
    writer.add_file("/lead.txt", "leading slash", true);
    writer.add_file("empty.txt", "", true);
    auto device = mount_file(writer.finish("made by the test\n\nsecond line"), "data.vkp");
    ASSERT_TRUE(device->valid);
    EXPECT_TRUE(device->read_only);
    EXPECT_TRUE(log_.has("[zipfs] " + (folder_ / "data.vkp") + ": made by the test", LOG_INFO));
    EXPECT_TRUE(log_.has("[zipfs] " + (folder_ / "data.vkp") + ": second line", LOG_INFO));
    // The five entries are the records written: def, a.kul, b.kul, lead.txt and empty.txt. The
    // implied folder def/deep is not counted. Only a prefix is compared, so the text after "[0x"
    // stays free.
    EXPECT_TRUE(log_.has_prefix("[zipfs] data.vkp: mounted ok, 5 entries [0x"));

    auto stored = device->open_read("/def/a.kul");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(read_all_of(stored.get()), "stored bytes");
    std::string native;
    stored->native_path(native);
    EXPECT_EQ(native, (folder_ / "data.vkp") + "/def/a.kul");

    // Opened without the leading slash, unlike the member above: both spellings must find the same
    // tree.
    auto deflated = device->open_read("def/deep/b.kul");
    ASSERT_NE(deflated, nullptr);
    EXPECT_EQ(read_all_of(deflated.get()), big);
    EXPECT_EQ(read_all_of(device->open_read("/lead.txt").get()), "leading slash");
    EXPECT_EQ(read_all_of(device->open_read("/empty.txt").get()), "");

    // Small pieces through the read window give the same bytes as one read.
    auto pieces = device->open_read("/def/deep/b.kul");
    std::string joined;
    char chunk[100];
    // 100 divides 700000, so this makes 7000 full reads; the minimum matters only if the sample
    // size is changed to something uneven.
    for (size_t done = 0; done < big.size(); done += sizeof chunk) {
        size_t count = std::min(sizeof chunk, big.size() - done);
        ASSERT_TRUE(pieces->read(chunk, count));
        joined.append(chunk, count);
    }
    EXPECT_EQ(joined, big);

    auto seeking = device->open_read("/def/deep/b.kul");
    // A fresh member stands at 0, so reading at 10 would need a skip. That is refused even though
    // it goes forward.
    char ten[10];
    EXPECT_FALSE(read_at_position(seeking.get(), ten, 10, 10));
    EXPECT_TRUE(log_.has("[zipfs] Sorry, seeking in compressed files not allowed (/def/deep/b.kul).", LOG_ERROR));

    fs_stat_t info;
    ASSERT_TRUE(device->stat("/def/deep/b.kul", &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_FILE));
    EXPECT_EQ(info.size, big.size());
    EXPECT_EQ(info.time, device->archive()->get_time());
    ASSERT_TRUE(device->stat("/def/deep", &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_DIRECTORY));
    EXPECT_TRUE(device->stat("", &info));
    EXPECT_FALSE(device->stat("/def/A.kul", &info));  // letter case matters

    // With true the names come back as full paths, with false as bare names, as the packing test
    // below relies on. The listing covers one level only: b.kul inside def/deep is absent.
    auto listing = device->list("/def", true);
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->size(), 2u);
    EXPECT_EQ((*listing)[0].name, "/def/a.kul");
    EXPECT_EQ((*listing)[0].type, uint32_t(FS_ENTRY_FILE));
    EXPECT_EQ((*listing)[1].name, "/def/deep");
    EXPECT_EQ((*listing)[1].type, uint32_t(FS_ENTRY_DIRECTORY));
    // The root holds def, lead.txt and empty.txt; deeper entries do not count.
    EXPECT_EQ(device->list("", false)->size(), 3u);

    // Cleared so that the emptiness check sees only this call. A missing path is answered
    // silently, while listing a file is logged as an error.
    log_.messages.clear();
    EXPECT_EQ(device->list("/missing", false), nullptr);
    EXPECT_TRUE(log_.messages.empty());
    EXPECT_EQ(device->list("/def/a.kul", false), nullptr);
    EXPECT_TRUE(log_.has("[zipfs] error reading a non-directory entry (/def/a.kul)", LOG_ERROR));

    EXPECT_EQ(device->create("/new.txt"), nullptr);
    EXPECT_FALSE(device->make_directory("/new"));
}

TEST_F(zip_device_test, entry_kinds_duplicates_and_skipped_members)
{
    zip_writer_t writer;
    // Written before the record for "a/", so the folder first exists only by implication. The
    // later folder record must join it and not replace it, or b.txt would vanish from the listing.
    writer.add_file("a/b.txt", "b", false);
    zip_member_t dos_folder;
    dos_folder.name = "a/";
    dos_folder.folder = true;
    // Host 0 is MS-DOS, where 0x10 in the attributes is the directory bit.
    dos_folder.host_system = 0;
    dos_folder.external_attributes = 0x10;
    writer.add(dos_folder);
    writer.add_file("dup.txt", "first", false);
    writer.add_file("dup.txt", "second", true);
    zip_member_t unsupported;
    unsupported.name = "packed.bin";
    unsupported.data = "whatever";
    unsupported.method = 12;
    writer.add(unsupported);
    zip_member_t socket;
    socket.name = "socket";
    socket.data = "s";
    // Unix mode bits live in the upper 16 bits of the attributes; 0140000 is the socket type and
    // 0755 the permissions. The cast to 64 bits comes first because the shifted value, 0xC1ED0000,
    // does not fit a signed 32-bit int.
    socket.external_attributes = int64_t(0140755) << 16;
    writer.add(socket);
    zip_member_t link;
    link.name = "link";
    link.data = "target";
    link.deflate = false;
    // 0120000 is the symbolic link type. The device accepts it but does not follow it: reading
    // "/link" gives the stored text "target".
    link.external_attributes = int64_t(0120777) << 16;
    writer.add(link);
    zip_member_t amiga;
    amiga.name = "amiga.txt";
    amiga.data = "x";
    amiga.host_system = 1;
    amiga.external_attributes = 0;
    writer.add(amiga);
    zip_member_t escape;
    // "x" goes one level down, the first ".." returns to the root and the second would leave it.
    // The refusal must also leave no half-made folder "x" behind, which the last stat checks.
    escape.name = "x/../../escape.txt";
    escape.data = "nope";
    writer.add(escape);

    auto device = mount_bytes(writer.finish());
    // Entries that cannot be used are skipped one at a time; the mount as a whole still succeeds.
    ASSERT_TRUE(device->valid);
    EXPECT_EQ(read_all_of(device->open_read("/a/b.txt").get()), "b");
    EXPECT_EQ(device->list("/a", false)->size(), 1u);
    EXPECT_EQ(read_all_of(device->open_read("/dup.txt").get()), "first");
    // Record numbers start at 0 and count every record written, including the folder and the
    // duplicate: a/b.txt is 0, a/ is 1, the two dup.txt are 2 and 3, packed.bin is 4.
    EXPECT_TRUE(log_.has("[zipfs] Unsupported compression method used: 12 for record #4 - packed.bin from 'test.vkp'.", LOG_ERROR));
    EXPECT_FALSE(device->stat("/packed.bin", nullptr));
    EXPECT_TRUE(log_.has("[zipfs] Failed to process incompatible zip entry: socket", LOG_ERROR));
    EXPECT_FALSE(device->stat("/socket", nullptr));
    EXPECT_EQ(read_all_of(device->open_read("/link").get()), "target");
    // Systems without Unix type bits keep the MS-DOS reading of the entry.
    EXPECT_EQ(read_all_of(device->open_read("/amiga.txt").get()), "x");
    EXPECT_TRUE(log_.has("[zipfs] member name leaves the archive, refused (x/../../escape.txt)", LOG_ERROR));
    EXPECT_TRUE(log_.has("[zipfs] Failed to process incompatible zip entry: x/../../escape.txt", LOG_ERROR));
    EXPECT_FALSE(device->stat("/x", nullptr));
}

TEST_F(zip_device_test, malformed_archives_are_refused_with_their_messages)
{
    zip_writer_t one;
    one.add_file("a.txt", "a", false);
    const std::string good = one.finish();
    // Without a comment the end record is the last 22 bytes. Before it lies the single directory
    // record: 46 fixed bytes plus the 5 of "a.txt".
    const size_t end_record = good.size() - 22;
    const size_t directory = end_record - (46 + 5);

    // Overwrites in place and never changes the length, so the offsets computed from the good
    // archive hold in every patched copy.
    auto patched = [&](size_t offset, std::string bytes) {
        std::string copy = good;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    // Low byte first, as zip stores numbers: 40001 is 0x9C41 and becomes 41 9C. The value must fit
    // 16 bits, which is why le32 splits its argument before calling this.
    auto le16 = [](uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };

    // The end record 21 bytes into the last 1024: a 1003-byte comment.
    std::string late = one.finish(std::string(1003, 'c'));
    // More entries than the device takes.
    std::string many = patched(end_record + 10, le16(40001));

    // Patches hit the end record's entry count (+10) and directory offset (+16), and the directory
    // record's name length (+28). "Cut record" points the directory 10 bytes before the end
    // record, leaving 32 bytes where 46 are needed. "Cut name" claims 200 bytes, short enough to
    // pass the length check, but only 27 follow the fixed part. The "bad offset" string needs its
    // explicit length 4, since it contains zero bytes.
    struct case_t {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"too short", std::string(22, '\0'), "[zipfs] Too short file 'test.vkp'."},
        {"no end record", std::string(200, 'x'), "[zipfs] Cannot find the zip_central_dir_end signature in 'test.vkp'."},
        {"end record too close", late, "[zipfs] Cannot find the zip_central_dir_end signature in 'test.vkp'."},
        {"too many", many, "[zipfs] The number of files (40001) in file 'test.vkp' exceeded limits (40000)."},
        {"bad offset", patched(end_record + 16, std::string("\xff\xff\x00\x00", 4)), "[zipfs] Invalid central directory offset in 'test.vkp'."},
        {"bad signature", patched(directory, "PK\x01\x09"), "[zipfs] Central directory record #0 signature does not match in 'test.vkp'."},
        {"nameless", patched(directory + 28, le16(0)), "[zipfs] Central directory record #0 has malformed name in 'test.vkp'."},
        {"long name", patched(directory + 28, le16(256)), "[zipfs] Central directory record #0 has too long name, in file 'test.vkp'."},
        {"cut record", patched(end_record + 16, le32(uint32_t(end_record - 10))), "[zipfs] Error reading central directory record #0 from 'test.vkp'."},
        {"cut name", patched(directory + 28, le16(200)), "[zipfs] Error reading name for record #0 from 'test.vkp'."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise a message left by an earlier case could satisfy this one; two "no end record"
        // cases expect the same text.
        log_.messages.clear();
        std::string bytes = c.bytes;
        auto device = mount_bytes(bytes);
        EXPECT_FALSE(device->valid);
        EXPECT_TRUE(log_.has(c.message, LOG_ERROR)) << (log_.messages.empty() ? "" : log_.messages.back().first);
        // A device that failed to mount must still answer lookups, with nothing found.
        EXPECT_EQ(device->open_read("/a.txt"), nullptr);
    }
}

// The other side of the limit from the "too many" case above: 40000 entries mount, 40001 do not.
// The last name is looked up to show that the entries were taken to the end.
TEST_F(zip_device_test, forty_thousand_entries_are_accepted)
{
    zip_writer_t writer;
    for (int i = 0; i < 40000; ++i)
        writer.add_file("f" + std::to_string(i), "", false);
    auto device = mount_bytes(writer.finish());
    EXPECT_TRUE(device->valid);
    EXPECT_TRUE(device->stat("/f39999", nullptr));
}

TEST_F(zip_device_test, corrupt_member_data_fails_the_read)
{
    // Three kinds of damage in one archive. The mount accepts them all because it does not check
    // member data; each read then fails for its own reason.
    const std::string text = sample_text(300000, 2);
    zip_writer_t writer;
    zip_member_t cut;
    cut.name = "cut.txt";
    cut.data = text;
    cut.truncate_compressed = 1000;
    writer.add(cut);
    zip_member_t wrong_crc;
    wrong_crc.name = "wrong.txt";
    wrong_crc.data = text;
    // The data stays whole and only the recorded checksum is wrong, so nothing but the CRC
    // comparison can fail this member.
    wrong_crc.crc_override = 0x12345678;
    writer.add(wrong_crc);
    // Copied after the checksum is overridden, so the stored variant carries the same wrong value
    // and shows that stored members are checked too.
    zip_member_t wrong_stored = wrong_crc;
    wrong_stored.name = "wrong_stored.txt";
    wrong_stored.deflate = false;
    writer.add(wrong_stored);
    auto device = mount_file(writer.finish(), "corrupt.vkp");
    ASSERT_TRUE(device->valid);

    EXPECT_EQ(read_all_of(device->open_read("/cut.txt").get()), "<read failed>");
    EXPECT_TRUE(log_.has("[zipfs] The was an error while decoding (/cut.txt)", LOG_ERROR));

    // Everything but the end reads; the end brings the check.
    auto wrong = device->open_read("/wrong.txt");
    std::string head(1000, '\0');
    ASSERT_TRUE(wrong->read(head.data(), head.size()));
    std::string rest(text.size() - head.size(), '\0');
    EXPECT_FALSE(wrong->read(rest.data(), rest.size()));
    EXPECT_TRUE(log_.has_prefix("[zipfs] CRC mismatch in '/wrong.txt'"));
    EXPECT_EQ(read_all_of(device->open_read("/wrong_stored.txt").get()), "<read failed>");
    EXPECT_TRUE(log_.has_prefix("[zipfs] CRC mismatch in '/wrong_stored.txt'"));
}

// A suite of its own: suites whose names end in "_threads" also run under
// ThreadSanitizer.
class zip_device_threads : public zip_device_test {};

TEST_F(zip_device_threads, concurrent_member_reads_through_the_io_thread)
{
    constexpr int members = 6;
    std::vector<std::string> texts;
    zip_writer_t writer;
    for (int i = 0; i < members; ++i) {
        // Lengths run from 400000 to 405000 and every member has its own seed, so bytes delivered
        // to the wrong member cannot compare equal. Members 0 and 3 are stored, the other four
        // deflated.
        texts.push_back(sample_text(400000 + size_t(i) * 1000, uint32_t(i + 10)));
        writer.add_file("m" + std::to_string(i), texts.back(), i % 3 != 0);
    }
    auto device = mount_file(writer.finish(), "many.vkp");
    ASSERT_TRUE(device->valid);

    // Interleaved on one thread: every member keeps its read-ahead in flight.
    std::vector<std::unique_ptr<file_t>> open;
    std::vector<std::string> got(members);
    for (int i = 0; i < members; ++i)
        open.push_back(device->open_read(("/m" + std::to_string(i)).c_str()));
    // Takes one chunk from each unfinished member per pass and ends after a pass in which none had
    // anything left.
    for (bool progress = true; progress;) {
        progress = false;
        for (int i = 0; i < members; ++i) {
            size_t left = texts[size_t(i)].size() - got[size_t(i)].size();
            if (!left)
                continue;
            // Member 0 takes 13 chunks of 30011, 390143 bytes, and then a last one of 9857. The
            // uneven size keeps chunk edges off round piece boundaries.
            std::string chunk(std::min<size_t>(left, 30011), '\0');
            ASSERT_TRUE(open[size_t(i)]->read(chunk.data(), chunk.size()));
            got[size_t(i)] += chunk;
            progress = true;
        }
    }
    EXPECT_EQ(got, texts);

    // And from several threads at once, each with its own members.
    std::vector<std::thread> threads;
    // One int per thread, sized before any thread starts, so the threads write separate objects
    // without a lock. A vector<bool> would pack neighbours into shared bytes and make these writes
    // race.
    std::vector<int> matches(members, 0);
    for (int i = 0; i < members; ++i)
        threads.emplace_back([&, i] {
            // Every round opens the member afresh, and each exact match adds 1, hence the expected
            // 3 for every member.
            for (int round = 0; round < 3; ++round)
                matches[size_t(i)] += read_all_of(device->open_read(("/m" + std::to_string(i)).c_str()).get()) == texts[size_t(i)];
        });
    // The joins must come before the comparison, and before the texts and the device that the
    // threads use by reference go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(matches, std::vector<int>(members, 3));
}

TEST_F(zip_device_test, archives_of_other_writers_read)
{
    // Tries the import itself, so a machine without Python and one without the module both skip
    // the test and do not fail it.
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with zipfile is not available";
    std::string script = folder_ / "make.py";
    test::write_text_file(script,
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr('dir/', '')\n"
                          "    z.writestr('dir/stored.txt', 'plain', compress_type=zipfile.ZIP_STORED)\n"
                          "    z.writestr('dir/packed.txt', 'packed ' * 1000, compress_type=zipfile.ZIP_DEFLATED)\n"
                          "    z.comment = b'python'\n");
    std::string archive = folder_ / "python.zip";
    ASSERT_EQ(std::system(("python3 " + script + " " + archive).c_str()), 0);
    auto device = create_zipfs_device(archive.c_str());
    ASSERT_TRUE(device->valid);
    EXPECT_EQ(read_all_of(device->open_read("/dir/stored.txt").get()), "plain");
    std::string packed;
    for (int i = 0; i < 1000; ++i)
        packed += "packed ";
    EXPECT_EQ(read_all_of(device->open_read("/dir/packed.txt").get()), packed);
    fs_stat_t info;
    ASSERT_TRUE(device->stat("/dir", &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_DIRECTORY));
}

// Java's and Go's writers mark a folder by its final "/" alone: host MS-DOS
// (or NTFS, or Unix without type bits) and no attribute bits at all.
TEST_F(zip_device_test, folders_marked_only_by_their_final_slash_hold_their_entries)
{
    for (uint8_t host : {uint8_t(0), uint8_t(10), uint8_t(3)}) {
        SCOPED_TRACE(int(host));
        zip_writer_t writer;
        auto add = [&](const char* name, const char* data, bool folder) {
            zip_member_t member;
            member.name = name;
            member.data = data;
            member.folder = folder;
            member.deflate = false;
            member.host_system = host;
            // With no attribute bits, the final slash in the name is the only mark of a folder
            // left in these fields.
            member.external_attributes = 0;
            writer.add(member);
        };
        add("dir/", "", true);
        add("dir/a.txt", "a", false);
        add("dir/sub/", "", true);
        add("dir/sub/b.txt", "b", false);
        log_.messages.clear();
        auto device = mount_bytes(writer.finish());
        ASSERT_TRUE(device->valid);
        // If "dir/" were taken for a file, the entries below it would be refused with this
        // message, as the next test shows for "f/a.txt".
        EXPECT_FALSE(log_.has_prefix("[zipfs] Failed to process incompatible zip entry"));
        fs_stat_t info;
        ASSERT_TRUE(device->stat("/dir/sub", &info));
        EXPECT_EQ(info.type, uint32_t(FS_ENTRY_DIRECTORY));
        EXPECT_EQ(read_all_of(device->open_read("/dir/a.txt").get()), "a");
        EXPECT_EQ(read_all_of(device->open_read("/dir/sub/b.txt").get()), "b");
        ASSERT_NE(device->list("/dir", false), nullptr);
        // a.txt and sub; b.txt belongs to the level below.
        EXPECT_EQ(device->list("/dir", false)->size(), 2u);
    }
}

// A lookup that meets a file before its last component names nothing: the
// file must not answer for paths below it.
TEST_F(zip_device_test, paths_through_a_file_name_nothing)
{
    zip_writer_t writer;
    // The order matters: "f" is already a file when "f/a.txt" arrives, so the second entry has no
    // folder to go into and is skipped.
    writer.add_file("f", "file", false);
    writer.add_file("f/a.txt", "below a file", false);
    auto device = mount_bytes(writer.finish());
    ASSERT_TRUE(device->valid);
    EXPECT_TRUE(log_.has("[zipfs] Failed to process incompatible zip entry: f/a.txt", LOG_ERROR));
    EXPECT_EQ(read_all_of(device->open_read("/f").get()), "file");
    // The first path was in the archive but refused, the second never existed and goes two levels
    // below the file. Both must fail in stat, open_read and list alike.
    for (const char* path : {"/f/a.txt", "/f/x/y"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(device->stat(path, nullptr));
        EXPECT_EQ(device->open_read(path), nullptr);
        EXPECT_EQ(device->list(path, false), nullptr);
    }
}

TEST_F(zip_device_test, packing_a_folder_is_deterministic_and_mounts)
{
    for (const char* name : {"src/b.txt", "src/a/z.txt", "src/a/y/deep.txt", "src/c.bin"}) {
        std::filesystem::create_directories(std::filesystem::path(folder_ / name).parent_path());
        // Each file starts with its own name, because the rest is the same text in all four and a
        // mix-up would otherwise go unseen.
        test::write_text_file(folder_ / name, std::string(name) + sample_text(5000, 3));
    }
    // Both archives lie beside "src", not in it, so the second packing cannot pick up the first
    // one's output.
    std::string first = folder_ / "one.vkp";
    std::string second = folder_ / "two.vkp";
    ASSERT_TRUE(pack_folder_to_zip((folder_ / "src").c_str(), first.c_str()));
    // Later times must not leak into the archive.
    std::filesystem::last_write_time(folder_ / "src/b.txt", std::filesystem::file_time_type::clock::now());
    ASSERT_TRUE(pack_folder_to_zip((folder_ / "src").c_str(), second.c_str()));
    EXPECT_EQ(test::read_text_file(first), test::read_text_file(second));

    auto device = create_zipfs_device(first.c_str());
    ASSERT_TRUE(device->valid);
    auto top = device->list("", false);
    // Member names are relative to the packed folder, so "src" itself does not appear, while the
    // file contents still begin with "src/".
    ASSERT_EQ(top->size(), 3u);
    EXPECT_EQ((*top)[0].name, "a");
    EXPECT_EQ((*top)[1].name, "b.txt");
    EXPECT_EQ((*top)[2].name, "c.bin");
    EXPECT_EQ(read_all_of(device->open_read("/a/y/deep.txt").get()), "src/a/y/deep.txt" + sample_text(5000, 3));
}

// Streamed sounds seek, and a deflated file cannot: they are stored even
// where deflating would shrink them.
TEST_F(zip_device_test, packing_stores_streamed_sounds_so_that_they_seek)
{
    std::filesystem::create_directories(folder_ / "src");
    // Repetitive text that deflate would shrink, so only the file names can cause these members to
    // be stored.
    const std::string text = sample_text(5000, 3);
    for (const char* name : {"src/engine.ogg", "src/song.mp3"})
        test::write_text_file(folder_ / name, text);
    const std::string archive = folder_ / "media.vkp";
    ASSERT_TRUE(pack_folder_to_zip((folder_ / "src").c_str(), archive.c_str()));
    auto device = create_zipfs_device(archive.c_str());
    ASSERT_TRUE(device->valid);
    for (const char* path : {"/engine.ogg", "/song.mp3"}) {
        SCOPED_TRACE(path);
        auto file = device->open_read(path);
        ASSERT_NE(file, nullptr);
        // A jump from 0 to 4000 before any read; on a deflated member such a skip is refused, as
        // the seeking check above shows.
        file->set_position(4000);
        char tail[10] = {};
        ASSERT_TRUE(file->read(tail, sizeof tail));
        EXPECT_EQ(std::string(tail, sizeof tail), text.substr(4000, sizeof tail));
    }
}

}  // namespace
}  // namespace zarel
