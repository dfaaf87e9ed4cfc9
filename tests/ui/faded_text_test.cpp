// The faded text: a request fades the text out, is applied while it is
// invisible and fades it in again; the requested state answers at once.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ui/faded_text.h"
#include "ui/ui_test_tree.h"
#include "ui/ui_type_registration.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {
namespace faded_text_suite {

using namespace ui;

class ui_faded_text : public ui_tree_test {
protected:
    void SetUp() override
    {
        ui_tree_test::SetUp();
        register_support_types(1);
    }
    void TearDown() override
    {
        register_support_types(2);
        ui_tree_test::TearDown();
    }
    // A faded text showing "old" at full alpha, as after its fade in.
    ui_faded_text_u* shown_text()
    {
        auto* text = put(make<ui_faded_text_u>(0, 200, 40, 0));
        load();
        show_old(text);
        return text;
    }
    static void show_old(ui_faded_text_u* text)
    {
        text->set_value("old");
        frames(text, 20, 0.05);
        EXPECT_EQ(text->alpha(), 1.0f);
        EXPECT_STREQ(text->value.c_str(), "old");
    }
    static void frames(ui_faded_text_u* text, int count, double seconds)
    {
        for (int i = 0; i < count; ++i) {
            advance(seconds);
            text->update();
        }
    }
};

// At the default speed of 2 a change takes 0.5 s out and 0.5 s in; the new
// value is applied in the update in which the alpha reaches 0.
TEST_F(ui_faded_text, a_new_value_fades_out_is_applied_when_invisible_and_fades_in)
{
    ui_faded_text_u* text = shown_text();
    text->set_value("new");
    EXPECT_STREQ(text->get_value(), "new");  // at once, while "old" is shown
    EXPECT_TRUE(text->value_pending());
    const struct {
        int frame;  // of 0.05 s each
        float alpha;
        const char* shown;
    } expected[] = {
        {1, 0.9f, "old"}, {5, 0.5f, "old"}, {9, 0.1f, "old"}, {10, 0.0f, "new"},
        {11, 0.1f, "new"}, {15, 0.5f, "new"}, {20, 1.0f, "new"}, {25, 1.0f, "new"},
    };
    int frame = 0;
    for (const auto& e : expected) {
        frames(text, e.frame - frame, 0.05);
        frame = e.frame;
        SCOPED_TRACE(frame);
        EXPECT_NEAR(text->alpha(), e.alpha, 1e-5);
        EXPECT_STREQ(text->value.c_str(), e.shown);
        EXPECT_NEAR(text->colour[0], e.alpha, 1e-5);
    }
    EXPECT_FALSE(text->value_pending());
    // The alpha is laid out with the text.
    EXPECT_EQ(text->packed_colour() >> 24, 255u);
}

TEST_F(ui_faded_text, asking_again_for_the_requested_value_changes_nothing_even_while_fading)
{
    ui_faded_text_u* text = shown_text();
    text->set_value("new");
    frames(text, 4, 0.05);
    text->set_value("new");
    frames(text, 6, 0.05);
    EXPECT_STREQ(text->value.c_str(), "new");  // applied after the same 0.5 s
    EXPECT_NEAR(text->alpha(), 0.0f, 1e-5);
}

TEST_F(ui_faded_text, a_request_back_to_the_shown_value_while_fading_out_fades_back_in_unchanged)
{
    ui_faded_text_u* text = shown_text();
    text->set_value("new");
    frames(text, 4, 0.05);
    text->set_value("old");
    EXPECT_FALSE(text->value_pending());
    frames(text, 1, 0.05);
    EXPECT_NEAR(text->alpha(), 0.7f, 1e-5);  // turned back up
    frames(text, 10, 0.05);
    EXPECT_EQ(text->alpha(), 1.0f);
    EXPECT_STREQ(text->value.c_str(), "old");
}

// Made in code it starts with both requests pending on empty texts: its
// first update applies them and it fades in from there.
TEST_F(ui_faded_text, a_text_made_in_code_applies_its_empty_requests_first_and_fades_in)
{
    auto* text = put(make<ui_faded_text_u>(0, 200, 40, 0));
    text->value.assign_cstr("script");
    load();
    EXPECT_TRUE(text->value_pending());
    EXPECT_TRUE(text->template_pending());
    EXPECT_EQ(text->alpha(), 0.0f);
    frames(text, 1, 0.05);
    EXPECT_STREQ(text->value.c_str(), "");
    EXPECT_FALSE(text->value_pending());
    EXPECT_FALSE(text->template_pending());
    EXPECT_EQ(text->alpha(), 0.0f);  // the change was applied in this update
    frames(text, 1, 0.05);
    EXPECT_NEAR(text->alpha(), 0.1f, 1e-5);
}

// A template request fades like a value; the name answered is the one
// asked for, compared exactly.
TEST_F(ui_faded_text, a_template_request_is_answered_at_once_and_linked_when_invisible)
{
    owner_ptr_t<text_template_u> look;
    look.move_assign(create_default_unit<text_template_u>());
    look->text.assign_cstr("[%0]");
    ASSERT_TRUE(register_unit_name(false, "look.text.fade", look->name_node));
    ui_faded_text_u* text = shown_text();
    text->set_look_template("look.text.fade");
    string_dyn_t name;
    text->get_look_template_name(name);
    EXPECT_STREQ(name.c_str(), "look.text.fade");
    EXPECT_EQ(text->look_template.get(), nullptr);
    frames(text, 10, 0.05);
    EXPECT_EQ(text->look_template.get(), look.get());
    EXPECT_STREQ(text->text.c_str(), "[old]");
    text->set_look_template("LOOK.text.fade");  // another name
    EXPECT_TRUE(text->template_pending());
    look->name_node.unlink();
}

TEST_F(ui_faded_text, with_empty_value_is_invisible_an_empty_request_keeps_it_faded_out)
{
    ui_faded_text_u* text = shown_text();
    text->empty_value_is_invisible = true;
    text->set_value("");
    frames(text, 10, 0.05);
    EXPECT_STREQ(text->value.c_str(), "");
    frames(text, 20, 0.05);
    EXPECT_EQ(text->alpha(), 0.0f);
    text->set_value("back");
    frames(text, 20, 0.05);
    EXPECT_STREQ(text->value.c_str(), "back");
    EXPECT_EQ(text->alpha(), 1.0f);
}

// A speed a script gives that is not a positive number would hold a request
// back for ever: the change is made at once.
TEST_F(ui_faded_text, a_speed_that_is_no_positive_number_changes_the_text_at_once)
{
    const float speeds[] = {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    ui_faded_text_u* texts[std::size(speeds)];
    for (auto*& text : texts)
        text = put(make<ui_faded_text_u>(0, 200, 40, 0));
    load();
    for (size_t i = 0; i < std::size(speeds); ++i) {
        SCOPED_TRACE(speeds[i]);
        ui_faded_text_u* text = texts[i];
        show_old(text);
        text->fade_speed = speeds[i];
        text->set_value("new");
        frames(text, 1, 0.05);
        EXPECT_STREQ(text->value.c_str(), "new");
        frames(text, 1, 0.05);
        EXPECT_EQ(text->alpha(), 1.0f);
    }
}

// Read from a script, it asks for what the script gives it and fades in;
// with empty_value_is_invisible and no value it stays invisible.
TEST_F(ui_faded_text, read_from_a_script_it_only_fades_in)
{
    native_root_t root;
    temp_folder_t folder;
    owner_ptr_t<text_template_u> look;
    look.move_assign(create_default_unit<text_template_u>());
    ASSERT_TRUE(register_unit_name(false, "look.text.read", look->name_node));
    const std::string path = folder / "faded.kul";
    folder.put("faded.kul", "KulNunit\n{\nui_faded_text : .t {\n\tvalue: \"hello\"\n\tfade_speed: 4\n"
                            "\tlook_template: look.text.read\n}\n}\n");
    owner_ptr_ret_t<ui_faded_text_u> read = load_unit_tree<ui_faded_text_u>(path.c_str());
    ASSERT_NE(read.get(), nullptr);
    ui_faded_text_u* text = put(std::move(read));
    auto* empty = put(make<ui_faded_text_u>(0, 10, 10, 0));
    empty->empty_value_is_invisible = true;
    ASSERT_TRUE(empty->on_loaded());
    load();
    EXPECT_FALSE(text->value_pending());
    EXPECT_FALSE(text->template_pending());
    EXPECT_STREQ(text->get_value(), "hello");
    string_dyn_t name;
    text->get_look_template_name(name);
    EXPECT_STREQ(name.c_str(), "look.text.read");
    EXPECT_EQ(text->look_template.get(), look.get());
    frames(text, 1, 0.05);
    EXPECT_NEAR(text->alpha(), 0.2f, 1e-5);
    frames(empty, 10, 0.05);
    EXPECT_EQ(empty->alpha(), 0.0f);
    look->name_node.unlink();
}

}  // namespace faded_text_suite
}  // namespace zarel::test
