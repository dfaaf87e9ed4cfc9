/*
 * Runs the substance table against small database files in a temporary folder mounted as the file
 * system's root, and against a fake device that reports a size and fails its reads. Each test
 * loads the table, looks names and indices up, and compares the logged messages with the expected
 * text. The table and its file name are global state with a use count, so every test starts from a
 * newly set name and TearDown releases until the count is zero.
 */
#include "render/substances.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

class substances_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        set_substance_file("/material/material.db");
    }
    void TearDown() override
    {
        // A load while the table is in use only adds a use, so a use left open here would hand
        // this test's entries to the next one.
        while (substance_use_count())
            release_substances();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    test::recording_handler_t log_;
};

TEST_F(substances_test, pairs_fill_their_entries)
{
    // Indices take C prefixes, so 0x10 is 16 and 010 is 8. Entry 3 is named twice and the later
    // name wins: "second" is found, "first" is lost.
    folder_.put("material/material.db", "0:road 1 grass\r\n2 dirt\n\t0x10 : hex 010:octal -1:negative 300:far "
                                        "3:first 3:second rock:granite 4x:typo 7");
    load_substances();
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {
        {"road", 0}, {"grass", 1},   {"dirt", 2},      {"hex", 16},   {"octal", 8},
        {"second", 3}, {"first", -1}, {"negative", -1}, {"far", -1}, {"Road", -1},
        // An index that is not wholly a number names no entry (0 and 4 here).
        {"granite", -1}, {"typo", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_substance(c.name), c.index) << c.name;
    EXPECT_TRUE(log_.has("invalid index for substance far in file /material/material.db", 3));
    EXPECT_TRUE(log_.has("invalid index for substance negative in file /material/material.db", 3));
    EXPECT_TRUE(log_.has("invalid index for substance granite in file /material/material.db", 3));
    EXPECT_TRUE(log_.has("invalid index for substance typo in file /material/material.db", 3));
    // The trailing index without a name stores nothing; an empty name finds
    // the first entry never filled.
    EXPECT_STREQ(substance_name(7), "");
    // Entries 0 to 3 hold road, grass, dirt and second, and the refused 4x left nothing in 4, so
    // the search stops there.
    EXPECT_EQ(find_substance(""), 4);
    EXPECT_STREQ(substance_name(400), "");
}

TEST_F(substances_test, the_table_lives_while_it_is_used)
{
    folder_.put("material/material.db", "5:metal\n");
    load_substances();
    set_substance_user(5, this);
    // The file changes while the table is in use. The second load must not read it: metal stays at
    // 5 and wood is unknown until both uses are released.
    folder_.put("material/material.db", "6:wood\n");
    load_substances();
    EXPECT_EQ(find_substance("metal"), 5);
    EXPECT_EQ(find_substance("wood"), -1);
    EXPECT_EQ(substance_user(5), this);
    release_substances();
    EXPECT_EQ(find_substance("metal"), 5);
    release_substances();
    EXPECT_EQ(find_substance("metal"), -1);
    EXPECT_EQ(substance_user(5), nullptr);
    load_substances();
    EXPECT_EQ(find_substance("wood"), 6);
}

TEST_F(substances_test, a_missing_file_leaves_the_table_empty_but_counted)
{
    set_substance_file("/material/none.db");
    load_substances();
    EXPECT_TRUE(log_.has("can't read substance file /material/none.db", 3));
    // The failed load still counts, so a caller can pair each load with a release whatever the
    // outcome.
    EXPECT_EQ(substance_use_count(), 1u);
    EXPECT_EQ(find_substance("default"), -1);
}

// A file that claims a size and fails every read.
class claimed_size_file_t final : public file_t {
public:
    explicit claimed_size_file_t(uint64_t size) : file_t("/material/odd.db"), size_(size) {}
    bool is_buffered() const override { return false; }
    bool stat(fs_stat_t& out) override
    {
        out.type = FS_ENTRY_FILE;
        out.size = size_;
        return true;
    }
    fs_request_t read_async(void*, uint64_t, uint64_t, uint8_t) override { return nullptr; }

private:
    uint64_t size_;
};

class claimed_size_device_t final : public fs_device_t {
public:
    // The size is taken at each open, so the test can change it between loads.
    std::unique_ptr<file_t> open_read(const char*) override { return std::make_unique<claimed_size_file_t>(size); }
    uint64_t size = 0;
};

// A size past 32 bits is refused before any read; one that fits (even
// 0xFFFFFFFF) is read, and a failing read is its own error. Either way the
// table stays empty and the use is counted.
TEST_F(substances_test, sizes_past_32_bits_and_failing_reads_leave_the_table_empty)
{
    claimed_size_device_t device;
    fs_set_root_device(&device);
    set_substance_file("/material/odd.db");
    // 0x100000000 is 4294967296, the first size that needs a 33rd bit; cut to 32 bits it would
    // become 0.
    const struct {
        uint64_t size;
        const char* message;
    } cases[] = {
        {0x100000000ull, "can't read substance file /material/odd.db (size 4294967296 too big!)"},
        {0xFFFFFFFFull, "error reading substance file /material/odd.db"},
        {12, "error reading substance file /material/odd.db"},
    };
    for (const auto& c : cases) {
        device.size = c.size;
        test::recording_handler_t log;
        load_substances();
        EXPECT_TRUE(log.has(c.message, 3)) << c.size;
        EXPECT_EQ(log.messages.size(), 1u) << c.size;
        EXPECT_EQ(substance_use_count(), 1u);
        EXPECT_EQ(find_substance(""), 0);
        // Back to zero uses, or the next round's load would not open the file at all.
        release_substances();
    }
    // The fake device is local to this test, while TearDown still runs with a root set.
    fs_set_root_device(root_.get());
}

}  // namespace
}  // namespace zarel
