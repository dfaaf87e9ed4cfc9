// The map build's segment data files: the kind as four bytes per item with
// pieces, written through the root device, and the editor's build over the
// controller's items with its progress lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/map_test_support.h"
#include "gamesup/segment/segment.h"
#include "support/temp_folder.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// A device whose files cannot be created, or are created but refuse writes.
class broken_device_t : public fs_device_t {
public:
    struct refusing_file_t : file_t {
        bool write(const void*, uint64_t) override { return false; }
    };
    std::unique_ptr<file_t> create(const char*) override
    {
        ++creates;
        return creates_files ? std::make_unique<refusing_file_t>() : nullptr;
    }
    bool creates_files = false;
    int creates = 0;
};

// Kinds by item index: item 1 builds no pieces.
class kind_builder_t : public segment_builder_t {
public:
    kind_builder_t() { set_segment_builder(this); }
    ~kind_builder_t() override { set_segment_builder(nullptr); }
    bool build_visual(segment_t& segment, kdop_item_u* item) override
    {
        const uint32_t index = item->item_index();
        segment.kind = index == 0 ? SEGMENT_road : SEGMENT_model + kind_shift;
        if (index != 1)
            segment.pieces.set_count(1);
        segment.flags |= SEGF_visual_done;
        return true;
    }
    bool build_second_pass(segment_t& segment, kdop_item_u*) override
    {
        segment.flags |= SEGF_second_pass_done;
        return true;
    }
    uint32_t kind_shift = 0;
};

class segment_data_files : public test::map_fixture {
protected:
    void SetUp() override
    {
        map_fixture::SetUp();
        register_unit_type(bank, &core_editor_u::descriptor);
        fs_startup();
        std::filesystem::create_directories(folder_.path() + "/map/town");
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
    }
    void TearDown() override
    {
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        map_fixture::TearDown();
    }

    std::string file_bytes(const char* name) const { return test::read_text_file(folder_ / name); }
    bool exists(const char* name) const { return std::filesystem::exists(folder_ / name); }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
};

TEST_F(segment_data_files, only_segments_with_pieces_write_their_kind)
{
    segment_t segment;
    segment.kind = SEGMENT_prefab;
    EXPECT_FALSE(segment.write_data_file("town", 7));
    EXPECT_FALSE(exists("map/town/7.sbd"));
    segment.pieces.set_count(2);
    EXPECT_TRUE(segment.write_data_file("town", 7));
    EXPECT_EQ(file_bytes("map/town/7.sbd"), std::string("\x04\x00\x00\x00", 4));
    // Written again, the file holds the current kind.
    segment.kind = SEGMENT_buildings;
    EXPECT_TRUE(segment.write_data_file("town", 7));
    EXPECT_EQ(file_bytes("map/town/7.sbd"), std::string("\x03\x00\x00\x00", 4));
}

// A file that cannot be created, or whose bytes cannot be written, is a
// failure with a line naming it, never a success.
TEST_F(segment_data_files, create_and_write_failures_answer_false)
{
    segment_t segment;
    segment.kind = SEGMENT_road;
    segment.pieces.set_count(1);
    broken_device_t broken;
    fs_set_root_device(&broken);
    EXPECT_FALSE(segment.write_data_file("town", 3));
    EXPECT_TRUE(log.has_prefix("[fs] Unable to create file. (/map/town/3.sbd)"));

    broken.creates_files = true;
    EXPECT_FALSE(segment.write_data_file("town", 3));
    EXPECT_EQ(broken.creates, 2);
    EXPECT_TRUE(log.has_prefix("[segment] Unable to write the segment data file /map/town/3.sbd."));
    fs_set_root_device(root_.get());
}

// Three items: progress at 0, 33 and 66 %, no file for the item without
// pieces; a second build overwrites with the kinds it builds now.
TEST_F(segment_data_files, build_map_builds_and_saves_every_item)
{
    for (int i = 0; i < 3; ++i)
        add_segment_item({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    owner_ptr_t<core_editor_u> editor(create_default_unit<core_editor_u>());
    ASSERT_TRUE(editor);
    kind_builder_t builder;
    log.messages.clear();
    editor->build_map(*controller, "town");
    for (const char* line : {"Building item 0 of 3 (0%)", "Saving item 0 of 3 (0%)", "Building item 1 of 3 (33%)",
                             "Saving item 1 of 3 (33%)", "Building item 2 of 3 (66%)", "Saving item 2 of 3 (66%)"})
        EXPECT_TRUE(log.has_prefix(line)) << line;
    EXPECT_EQ(file_bytes("map/town/0.sbd"), std::string("\x01\x00\x00\x00", 4));
    EXPECT_FALSE(exists("map/town/1.sbd"));
    EXPECT_EQ(file_bytes("map/town/2.sbd"), std::string("\x05\x00\x00\x00", 4));
    builder.kind_shift = 1;
    editor->build_map(*controller, "town");
    EXPECT_EQ(file_bytes("map/town/2.sbd"), std::string("\x06\x00\x00\x00", 4));
}

}  // namespace
}  // namespace zarel
