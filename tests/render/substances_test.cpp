#include "render/substances.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_folder.h"
#include "ufs/fs.h"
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
    EXPECT_EQ(find_substance(""), 4);
    EXPECT_STREQ(substance_name(400), "");
}

TEST_F(substances_test, the_table_lives_while_it_is_used)
{
    folder_.put("material/material.db", "5:metal\n");
    load_substances();
    set_substance_user(5, this);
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
    EXPECT_EQ(substance_use_count(), 1u);
    EXPECT_EQ(find_substance("default"), -1);
}

}  // namespace
}  // namespace zarel
