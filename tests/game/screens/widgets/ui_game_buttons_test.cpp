// The game's buttons: a feature record's fields and the mark-up they turn
// into, replacement by replacement; the feature list's row buttons; a
// scaled button that shows nothing keeping its scale.
#include "game/screens/widgets/ui_game_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/built_archive.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/zip_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The field count is one more than the number of separators, because empty fields are kept: "||||"
// still gives 5, and an empty text gives one empty field instead of none. A caller can therefore
// tell a well-formed record by its size alone.
TEST(feat_record, only_five_fields_make_a_record)
{
    struct case_t {
        const char* text;
        size_t fields;
    };
    for (const case_t& c : {case_t{"red|truck|Name|Desc|12", 5}, case_t{"red|truck|Name|12", 4},
                            case_t{"red|truck|Name|Desc|12|x", 6}, case_t{"", 1}, case_t{"||||", 5}})
        EXPECT_EQ(feat_markup::split_fields(c.text).size(), c.fields) << c.text;
}

TEST(feat_record, the_offset_shifts_both_icons_and_the_fields_fill_the_templates)
{
    // The order is background, icon, name, description, offset. The offset stays text and is
    // pasted in as written, sign included.
    const std::vector<std::string> record = {"red", "truck", "Heavy", "Twice the load", "-7"};
    EXPECT_EQ(feat_markup::icons_of(record),
              "<offset vshift=-7 hshift=6><img src=/material/ui/feat/red.mat kr=center><ret>"
              "<offset vshift=-7 hshift=6><img src=/material/ui/feat/truck.mat kr=center>");
    // Only the name and the description are used here. The shifts 30 and 62 belong to the template
    // and do not move with the record's -7, and `@@encoding@@` is left in the result.
    EXPECT_EQ(feat_markup::texts_of(record),
              "<offset vshift=30><font face=/font/@@encoding@@/normal.font>Heavy</font></align><ret>"
              "<offset vshift=62><font face=/font/@@encoding@@/small.font>Twice the load</font>");
}

// Each replacement runs over what the earlier ones left: a word of a later
// pass inside an earlier field is replaced, "$OFFS$" inside a later field
// is not.
TEST(feat_record, replacements_run_one_after_another_on_the_growing_text)
{
    // In the icons, "aFEATTYPE" goes in first and the later type pass turns it into "ab". The
    // offset "$OFFS$" replaces the placeholder with the same word, which must neither loop nor
    // vanish.
    const std::vector<std::string> record = {"aFEATTYPE", "b", "nFEATDESC", "d", "$OFFS$"};
    const std::string icons = feat_markup::icons_of(record);
    EXPECT_NE(icons.find("/material/ui/feat/ab.mat"), std::string::npos) << icons;
    EXPECT_NE(icons.find("vshift=$OFFS$ hshift=6"), std::string::npos) << icons;
    // The offset pass has already run when the first field goes in, so its "$OFFS$" survives; with
    // the passes swapped the path would read "c5.mat".
    const std::vector<std::string> late_offset = {"c$OFFS$", "t", "n", "d", "5"};
    EXPECT_NE(feat_markup::icons_of(late_offset).find("feat/c$OFFS$.mat"), std::string::npos);
    // The name goes in before the description pass, which turns "nFEATDESC" into "nd".
    const std::string texts = feat_markup::texts_of(record);
    EXPECT_NE(texts.find(">nd</font>"), std::string::npos) << texts;
}

// Registers the two button classes around each test. The units are locals of the test bodies, so
// their owners are gone before `TearDown` unregisters the types, in the reverse order.
class game_buttons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        const registration_step_t step{1};
        for (const unit_descriptor_t* type : {&ui_feat_button_u::descriptor, &ui_scaled_button_u::descriptor})
            module_register_unit_types(step, type);
    }
    void TearDown() override
    {
        const registration_step_t step{2};
        for (const unit_descriptor_t* type : {&ui_scaled_button_u::descriptor, &ui_feat_button_u::descriptor})
            module_register_unit_types(step, type);
        release_default_unit_system();
    }
};

TEST_F(game_buttons, feature_rows_take_the_list_looks_for_the_empty_text_and_leave_the_checked_look_empty)
{
    owner_ptr_t<ui_feat_list_u> list;
    list.move_assign(create_default_unit<ui_feat_list_u>());
    ASSERT_TRUE(list);
    // The patterns tell formatting from copying: with an empty text "%s" must disappear and "%%"
    // must shrink to one percent sign, while "x" has no place for the text and comes through
    // unchanged.
    list->n_zml.assign_cstr("%s");
    list->s_zml.assign_cstr("<b>%s</b>");
    list->p_zml.assign_cstr("100%% %s");
    list->d_zml.assign_cstr("x");
    owner_ptr_t<ui::button_u> row;
    row.move_assign(list->create_row_button());
    // The row is handed over as a plain `button_u`, so the cast is what proves the list made its
    // own kind.
    ASSERT_NE(dynamic_cast<ui_feat_button_u*>(row.get()), nullptr);
    EXPECT_STREQ(row->n_zml.c_str(), "");
    EXPECT_STREQ(row->s_zml.c_str(), "<b></b>");
    EXPECT_STREQ(row->p_zml.c_str(), "100% ");
    EXPECT_STREQ(row->d_zml.c_str(), "x");
    EXPECT_STREQ(row->s2_zml.c_str(), "");
}

TEST_F(game_buttons, a_scaled_button_that_shows_nothing_keeps_no_scale)
{
    owner_ptr_t<ui_scaled_button_u> button;
    button.move_assign(create_default_unit<ui_scaled_button_u>());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->pass_flags, 2);
    // With no mark-up to show, the call must leave the neutral values, scale 1 and offset 0,
    // instead of storing 2 and 5.
    button->set_scale(2.0f, 5.0f);
    EXPECT_EQ(button->scale, 1.0f);
    EXPECT_EQ(button->offset_x, 0.0f);
    EXPECT_EQ(button->scaled_markup.item_count, 0u);
}

// The shipped sample record's tile and the plain white the tiles, bars and
// the picker draw with: each material is packed and names a packed texture.
TEST(feat_record, the_sample_record_materials_and_their_textures_are_packed)
{
    fs_startup();
    std::unique_ptr<zip_device_t> base = create_zipfs_device(test::built_base_archive_path().c_str());
    ASSERT_TRUE(base && base->valid);
    fs_set_root_device(base.get());
    const std::vector<std::string> record = feat_markup::split_fields("red|truck|Heavy|Twice the load|0");
    std::vector<std::string> materials = {"/material/ui/white.mat"};
    const std::string icons = feat_markup::icons_of(record);
    // Each pass takes the text between "src=" and the next space; the 4 is the length of "src=".
    for (size_t at = icons.find("src="); at != std::string::npos; at = icons.find("src=", at + 1))
        materials.push_back(icons.substr(at + 4, icons.find(' ', at) - at - 4));
    // White, background and icon. Without this count, a changed template that the scan no longer
    // matches would pass with fewer materials checked.
    ASSERT_EQ(materials.size(), 3u);
    for (const std::string& material : materials) {
        std::unique_ptr<file_t> file = fs_open_read(material.c_str());
        ASSERT_TRUE(file) << material;
        std::string text(size_t(file->get_size()), '\0');
        ASSERT_TRUE(file->read(text.data(), text.size())) << material;
        const size_t key = text.find("texture : \"");
        ASSERT_NE(key, std::string::npos) << material;
        // The search text, with its opening quote, is 11 characters long, so `from` is the first
        // character of the path. Only the first texture a material names is looked up.
        const size_t from = key + 11;
        const std::string texture = text.substr(from, text.find('"', from) - from);
        EXPECT_TRUE(fs_file_exists(texture.c_str())) << material << " names " << texture;
    }
    fs_set_root_device(nullptr);
    base.reset();
    fs_shutdown();
}

}  // namespace
}  // namespace zarel
