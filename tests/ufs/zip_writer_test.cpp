// The zip writer refuses what the format's fields cannot hold, and what it
// wrote before a refusal still reads back.
#include "ufs/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/zip_device.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

uint32_t get16(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}

// Bytes deflate cannot shrink.
std::string noise(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = char(state >> 24);
    }
    return bytes;
}

TEST(zip_writer, refuses_members_past_the_format_limits)
{
    struct limit_case_t {
        const char* what;
        uint64_t byte_limit;
        zip_member_t member;
    };
    zip_member_t long_name;
    long_name.name = std::string(zip_max_name + 1, 'n');
    zip_member_t big;
    big.name = "big.bin";
    big.data = std::string(900, 'b');
    big.deflate = false;
    zip_member_t big_packed = big;
    big_packed.data = noise(900);
    big_packed.deflate = true;
    const limit_case_t cases[] = {
        {"a name longer than 65535 bytes", zip_byte_limit, long_name},
        {"a member past the archive's bytes", 1000, big},
        {"a deflated member past the archive's bytes", 1000, big_packed},
    };
    for (const limit_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        zip_writer_t writer(c.byte_limit);
        ASSERT_TRUE(writer.add_file("kept.txt", "kept", false));
        const std::string before = writer.finish();
        EXPECT_FALSE(writer.add(c.member));
        EXPECT_EQ(writer.count(), 1u);
        EXPECT_EQ(writer.finish(), before);
    }

    // A name of exactly 65535 bytes still fits its field.
    zip_writer_t writer;
    long_name.name.pop_back();
    EXPECT_TRUE(writer.add(long_name));
    // A comment the end record cannot hold leaves no archive to write.
    EXPECT_TRUE(writer.finish(std::string(zip_max_name + 1, 'c')).empty());
    test::temp_folder_t folder;
    EXPECT_FALSE(writer.write((folder / "out.vkp").c_str(), std::string(zip_max_name + 1, 'c')));
}

TEST(zip_writer, the_entry_after_65535_is_refused_and_the_archive_reads_back)
{
    zip_writer_t writer;
    for (uint32_t i = 0; i < zip_max_entries; ++i)
        ASSERT_TRUE(writer.add_file("f" + std::to_string(i), "", false)) << i;
    EXPECT_FALSE(writer.add_file("one_more", "", false));
    EXPECT_FALSE(writer.add_folder("dir"));
    const std::string archive = writer.finish();
    // The end record counts every entry without wrapping.
    const size_t end = archive.size() - 22;
    EXPECT_EQ(get16(archive, end + 8), zip_max_entries);
    EXPECT_EQ(get16(archive, end + 10), zip_max_entries);

    // Fewer entries than our reader's limit, written after a refusal, mount.
    zip_writer_t small(200);
    ASSERT_TRUE(small.add_file("a.txt", "abc", false));
    EXPECT_FALSE(small.add_file("b.txt", std::string(300, 'b'), false));
    const std::string bytes = small.finish();
    fs_startup();
    {
        zip_device_t device(std::make_unique<mem_file_t>(bytes.data(), uint32_t(bytes.size())), "small.vkp");
        EXPECT_TRUE(device.valid);
        EXPECT_TRUE(device.stat("/a.txt", nullptr));
        EXPECT_FALSE(device.stat("/b.txt", nullptr));
    }
    fs_shutdown();
}

}  // namespace
}  // namespace zarel
