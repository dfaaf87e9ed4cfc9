/*
 * Checks that an in-memory file overwrites in place, grows when a write passes its end, and
 * refuses a read that would pass it.
 */
#include "ufs/buffer_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zarel {
namespace {

std::string contents(const buffer_file_t& file)
{
    return std::string(reinterpret_cast<const char*>(file.data()), size_t(file.size()));
}

TEST(buffer_file, writes_grow_the_run_and_reads_never_pass_its_end)
{
    buffer_file_t file("/records");
    ASSERT_TRUE(file.write("abcd", 4));
    ASSERT_TRUE(file.write("efg", 3));
    file.set_position(2);
    ASSERT_TRUE(file.write("XYZW", 4));
    EXPECT_EQ(contents(file), "abXYZWg");
    // A write beyond the end fills the gap with zeros.
    file.set_position(9);
    ASSERT_TRUE(file.write("!", 1));
    EXPECT_EQ(contents(file), std::string("abXYZWg\0\0!", 10));
    EXPECT_FALSE(file.write(nullptr, 1));

    file.set_position(6);
    char got[5] = {};
    // Four bytes remain between 6 and 10, so a read of five fails as a whole and leaves the
    // position where the read of four needs it.
    EXPECT_FALSE(file.read(got, 5));
    EXPECT_EQ(file.get_position(), 6u);
    ASSERT_TRUE(file.read(got, 4));
    EXPECT_EQ(std::string(got, 4), std::string("g\0\0!", 4));
    EXPECT_FALSE(file.read(got, 1));
    EXPECT_EQ(file.get_size(), 10u);
}

}  // namespace
}  // namespace zarel
