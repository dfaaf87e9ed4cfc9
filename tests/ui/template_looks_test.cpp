// The template-driven widgets: what each generates with and without a look
// template, the template's size, the keys an editor is offered, the looks
// kept across a save, and the shipped templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/built_archive.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ufs/native_device.h"
#include "ufs/zip_device.h"
#include "ui/droplist_common.h"
#include "ui/faded_text.h"
#include "ui/frame_common.h"
#include "ui/inputline_common.h"
#include "ui/list_common.h"
#include "ui/slider_common.h"
#include "ui/template_manager.h"
#include "ui/text_common.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_test_tree.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_writer.h"

namespace zarel::test {
namespace template_looks_suite {

using namespace ui;

// The templates live in the fixture and are linked to widgets by the tests, while most widgets
// belong to the window's tree. A test fills a template, links it, has the widget generate its keys
// and compares them with the text expected.
class ui_template_looks : public ui_tree_test {
protected:
    template <typename T>
    owner_ptr_t<T>& keep(owner_ptr_t<T>& slot)
    {
        // Replaces what the slot held, so a pointer taken from it earlier is no longer valid. The
        // new template is the plain default one and gets its keys from the test.
        slot.move_assign(create_default_unit<T>());
        return slot;
    }
    // The names of the keys the widget refuses to an editor.
    static std::vector<std::string> refused_keys(const view_u* view)
    {
        std::vector<std::string> refused;
        // Goes from the widget's own class up through its parents, as a widget may refuse an
        // inherited key as well. The walk ends at the first class without an attribute table, and
        // each table ends at uat_end.
        for (const unit_descriptor_t* d = view->get_descriptor(); d && d->attributes; d = d->parent)
            for (const unit_attribute_t* a = d->attributes; a->type != uat_end; ++a)
                if (!view->attribute_applies(*a))
                    refused.push_back(a->name);
        // Sorted so that the expected lists do not depend on the order in which classes and keys
        // are declared.
        std::sort(refused.begin(), refused.end());
        return refused;
    }

    // A widget no one owns yet, 100 x 40.
    template <typename T>
    static T* loose()
    {
        // take() gives the ownership up, so the caller has to put the pointer into an owner, or it
        // leaks.
        return static_cast<T*>(make<T>(0, 100, 40, 0).take());
    }
    template <typename T>
    static std::vector<const string_dyn_t*> texts_of(view_u* view, std::initializer_list<string_dyn_t T::*> members)
    {
        // The cast is unchecked: the view must really be a T. The pointers lead into the widget,
        // so they show its current texts and last no longer than it does.
        std::vector<const string_dyn_t*> out;
        for (string_dyn_t T::*member : members)
            out.push_back(&(static_cast<T*>(view)->*member));
        return out;
    }

    owner_ptr_t<text_template_u> text_look_;
    owner_ptr_t<frame_template_u> frame_look_;
    owner_ptr_t<slider_template_u> slider_look_;
    owner_ptr_t<inputline_template_u> input_look_;
    owner_ptr_t<button_template_u> button_look_;
};

// The value is split at the bar, so in A|B the part %0 is A and %1 is B. A placeholder without a
// part stays in the text as it is. Without a template nothing is split, and bars and percent signs
// are shown literally.
TEST_F(ui_template_looks, a_text_fills_its_template_from_the_value_or_shows_the_whole_value_without_one)
{
    text_template_u* look = keep(text_look_).get();
    // The parts are used in reverse, so a fill that ignored the numbers and went by order would
    // fail.
    look->text.assign_cstr("<b>%1 %0</b>");
    const std::string plain_head =
        "<img src=/system/ui/default/uidefault.mat xscale=repeat yscale=repeat color=30ffffff><ret><align "
        "hstyle=center vstyle=center>\\y";
    const struct {
        text_template_u* look;
        const char* value;
        std::string text;
    } cases[] = {
        {look, "A|B", "<b>B A</b>"},
        {look, "A", "<b>%1 A</b>"},
        {nullptr, "A|B", plain_head + "A|B</align>"},
        {nullptr, "50% %s", plain_head + "50% %s</align>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto* text = put(make<text_common_u>(0, 200, 100, 0));
        // A null template is a valid link here and selects the default look.
        text->look_template.assign(c.look);
        // Setting the value is what generates the text, so the template has to be linked before
        // it.
        text->set_value(c.value);
        EXPECT_EQ(text->text.c_str(), c.text);
        EXPECT_STREQ(text->get_value(), c.value);
    }
}

TEST_F(ui_template_looks, a_text_links_a_template_by_its_unit_name_and_answers_that_name)
{
    text_template_u* look = keep(text_look_).get();
    look->text.assign_cstr("[%0]");
    // The name belongs to the template's own node; set_look_template finds the unit through it.
    ASSERT_TRUE(register_unit_name(false, "look.text.test", look->name_node));
    auto* text = put(make<text_common_u>(0, 200, 100, 0));
    text->value.assign_cstr("A");
    string_dyn_t name;
    const struct {
        const char* asked;
        const char* linked_name;
        // The steps run on one widget, so their order counts: the unknown name and the empty one
        // both follow a working link and must remove it. A null text stands for the default look.
        const char* text;
    } steps[] = {
        {"look.text.test", "look.text.test", "[A]"},
        {"look.text.none", "", nullptr},
        {"ui.template.manager", "", nullptr},  // a unit of another class links nothing
        {"look.text.test", "look.text.test", "[A]"},
        {"", "", nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.asked);
        // No refresh follows: linking and unlinking have to regenerate the text on their own.
        text->set_look_template(s.asked);
        text->get_look_template_name(name);
        EXPECT_STREQ(name.c_str(), s.linked_name);
        if (s.text)
            EXPECT_STREQ(text->text.c_str(), s.text);
        else
            EXPECT_NE(std::string(text->text.c_str()).find("\\yA</align>"), std::string::npos);
    }
    // Takes the name out of the registry, so it does not lead to this template after the test.
    look->name_node.unlink();
}

TEST_F(ui_template_looks, a_frame_copies_its_template_or_draws_the_default_edges_with_its_value_as_text)
{
    auto* frame = put(make<frame_common_u>(0, 200, 100, 0));
    // These keys are given values a default frame does not have, to show which of them the refresh
    // overwrites: inside and tile are cleared, while color is kept.
    frame->color = 0x80112233u;
    frame->inside.assign_cstr("/in.mat");
    frame->tile = true;
    frame->value.assign_cstr("A|B");
    frame->refresh(4);
    // Without a text template the value goes in whole, bar included; with %1/%0 below it becomes
    // B/A.
    EXPECT_STREQ(frame->text.c_str(), "A|B");
    for (const string_dyn_t* edge : {&frame->corner, &frame->vline, &frame->hline})
        EXPECT_STREQ(edge->c_str(), "/system/ui/default/uidefault.mat");
    EXPECT_STREQ(frame->inside.c_str(), "");
    EXPECT_FALSE(frame->inside_tile);
    EXPECT_FALSE(frame->tile);
    EXPECT_TRUE(frame->inside_inset);
    EXPECT_EQ(frame->color, 0x80112233u);  // stays

    frame_template_u* look = keep(frame_look_).get();
    look->color = 0xc0ffffffu;
    look->corner.assign_cstr("/c.mat");
    look->inside.assign_cstr("/i.mat");
    look->inside_tile = true;
    look->inside_inset = false;
    look->vline.assign_cstr("/v.mat");
    look->hline.assign_cstr("/h.mat");
    look->text_zml.assign_cstr("%1/%0");
    // Linking alone is not relied upon to change the keys; the refresh after it copies them.
    frame->look_template.assign(look);
    frame->refresh(4);
    EXPECT_STREQ(frame->text.c_str(), "B/A");
    // Unlike the default look, a template does set the color, so the 0x80112233 that survived
    // above is replaced now.
    EXPECT_EQ(frame->color, 0xc0ffffffu);
    EXPECT_EQ((std::array<std::string, 4>{frame->corner.c_str(), frame->inside.c_str(), frame->vline.c_str(),
                                          frame->hline.c_str()}),
              (std::array<std::string, 4>{"/c.mat", "/i.mat", "/v.mat", "/h.mat"}));
    EXPECT_TRUE(frame->inside_tile);
    EXPECT_FALSE(frame->inside_inset);
    // The refresh without a template had cleared tile; with one linked it is on again.
    EXPECT_TRUE(frame->tile);
}

// The template holds two sets of looks, and the slider picks one by comparing its width with its
// height; the prefix of each text tells which set was taken.
TEST_F(ui_template_looks, a_slider_takes_the_looks_and_margin_of_its_orientation)
{
    slider_template_u* look = keep(slider_look_).get();
    look->n_zml_horiz.assign_cstr("nh:%0");
    look->n_zml_vert.assign_cstr("nv:%0");
    look->d_background_horiz.assign_cstr("dbh:%0");
    look->d_background_vert.assign_cstr("dbv:%0");
    look->margin_horiz = 3;
    look->margin_vert = 7;
    look->width = 500;  // a slider takes no size from its template
    // Rectangles are left, right, top, bottom, so the first is 200 x 40 and the second 40 x 200.
    const struct {
        ui_rect_t rect;
        const char* normal;
        const char* track_disabled;
        int32_t margin;
    } cases[] = {
        {{0, 200, 40, 0}, "nh:A", "dbh:A", 3},
        {{0, 40, 200, 0}, "nv:A", "dbv:A", 7},
        {{0, 40, 40, 0}, "nh:A", "dbh:A", 3},  // square lies horizontally
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normal);
        auto* slider = put(make<slider_common_u>(c.rect.left, c.rect.right, c.rect.top, c.rect.bottom));
        slider->look_template.assign(look);
        slider->value.assign_cstr("A");
        slider->refresh(4);
        EXPECT_STREQ(slider->n_zml.c_str(), c.normal);
        EXPECT_STREQ(slider->d_background.c_str(), c.track_disabled);
        EXPECT_EQ(slider->margin, c.margin);
        // The template's width of 500 would have moved the right edge to 500; it stays where the
        // rectangle put it.
        EXPECT_EQ(slider->coords().right, c.rect.right);
    }
    // Turned on its side by a new rectangle, it takes the other looks.
    auto* slider = put(make<slider_common_u>(0, 200, 40, 0));
    slider->look_template.assign(look);
    slider->refresh(4);
    // The new rectangle is 40 x 200, and it alone must make the slider generate again, with no
    // refresh in between.
    slider->set_coords({0, 40, 200, 0});
    // This slider has no value, so %0 is filled with nothing and just the prefix is left.
    EXPECT_STREQ(slider->n_zml.c_str(), "nv:");
    EXPECT_EQ(slider->margin, 7);

    // Clearing the link and refreshing must replace every generated look, and bring the margin
    // back from 7 to 0.
    slider->look_template.reset();
    slider->refresh(4);
    EXPECT_STREQ(slider->n_zml.c_str(), slider_default_handle_looks[0]);
    EXPECT_STREQ(slider->s_zml.c_str(),
                 "<img src=/system/ui/default/uidefault.mat color=3000ffff><ret><offset hshift=4 vshift=4>X");
    EXPECT_STREQ(slider->n_background.c_str(), slider_default_track_look);
    EXPECT_EQ(slider->margin, 0);
}

TEST_F(ui_template_looks, an_input_line_template_left_at_nil_keeps_the_limit_of_the_script)
{
    inputline_template_u* look = keep(input_look_).get();
    look->style.assign_cstr("> %s");
    look->cursor.assign_cstr("|");
    // An unset limit in the template differs from 0: unset leaves the 12 of the script, while 0
    // replaces it and means no limit. Without a template even the script's 12 gives way to 0, and
    // the template's keep_input of false has no say.
    const struct {
        bool linked;
        uint32_t template_limit;
        bool keep_input;
        uint32_t limit;
        bool keeps_active;
    } cases[] = {
        {true, inputline_template_u::limit_unset, true, 12, true},
        {true, 5, true, 5, true},
        {true, 0, false, 0, false},
        {false, 5, false, 0, true},  // without a template: no limit, kept input
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linked << " " << c.template_limit);
        look->limit = c.template_limit;
        look->keep_input = c.keep_input;
        auto* line = put(make<inputline_common_u>(0, 200, 20, 0));
        // Stands in for the key a script would set, before init_after_load weighs it against the
        // template.
        line->limit = 12;
        line->look_template.assign(c.linked ? look : nullptr);
        line->init_after_load();
        EXPECT_EQ(line->limit, c.limit);
        EXPECT_STREQ(line->style.c_str(), c.linked ? "> %s" : "%s");
        EXPECT_STREQ(line->cursor.c_str(), c.linked ? "|" : "_");
        // The flag follows the template's keep_input, or is on when there is no template.
        EXPECT_EQ((line->behaviour_flags & UI_BEHAVIOUR_KEEPS_ACTIVE) != 0, c.keeps_active);
    }
}

TEST_F(ui_template_looks, a_sized_template_sizes_the_widget_at_every_new_rectangle)
{
    text_template_u* look = keep(text_look_).get();
    // The template has a height and no width, so one side is fixed and the other stays with the
    // widget.
    look->height = 24;
    auto* text = put(make<text_common_u>(10, 200, 100, 50));
    text->look_template.assign(look);
    text->refresh(4);
    EXPECT_EQ(text->size_free_flags, 1u);
    // The bottom edge is the anchor: 50 + 24 = 74 replaces the top of 100, while left and right
    // are kept.
    EXPECT_EQ((std::array<float, 4>{text->coords_l, text->coords_r, text->coords_t, text->coords_b}),
              (std::array<float, 4>{10, 200, 74, 50}));
    // The size is applied again here: the rectangle asks for a top of 400 and gets 300 + 24 = 324.
    text->set_coords({0, 300, 400, 300});
    EXPECT_EQ(text->coords_t, 324);
    EXPECT_EQ(text->coords_r, 300);
}

// A row button sized by the template gives the list its item height, over
// the list's own key; the page holds as many rows as fit that height.
TEST_F(ui_template_looks, a_list_takes_the_item_size_from_its_row_template)
{
    // Height and text come from the row template; the width is left unset so that the list's own
    // item width can be seen to survive.
    button_template_u* look = keep(button_look_).get();
    look->height = 20;
    look->n_zml.assign_cstr("row:%0");
    auto* list = put(make<list_common_u>(0, 300, 200, 0));
    // A value the template must override, so that the 20 checked below cannot have come from the
    // list.
    list->item_height = 32;
    list->look_template.assign(look);
    load();
    list_item_t item;
    // The mask tells the list which fields of the item count; only the text is filled in here.
    item.mask = LIST_FIELD_TEXT;
    // Twelve rows, two more than the ten that fit, so the page size is not just the number of
    // items.
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) {
        item.row.text = text;
        list->add_item(item);
    }
    EXPECT_EQ(list->item_height, 20);
    EXPECT_EQ(list->item_width, 32);  // the template leaves the width free
    EXPECT_EQ(list->lines, 10u);      // 200 high, 20 a row
    ASSERT_GE(list->row_buttons().size(), 10u);
    auto* second = dynamic_cast<button_common_u*>(list->row_buttons()[1].get());
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->n_zml.c_str(), "row:b");
    EXPECT_EQ(second->button_type, UI_BUTTON_RADIO);
    // Rows go down from the list's top at 200: the first takes 200 to 180, the second 180 to 160.
    EXPECT_EQ((std::array<float, 2>{second->coords_t, second->coords_b}), (std::array<float, 2>{180, 160}));
    // The looks of the rows come from the template, so the list refuses the button look keys along
    // with the area and the tooltip.
    EXPECT_EQ(refused_keys(list), (std::vector<std::string>{"area_b", "area_l", "area_r", "area_t", "d_zml",
                                                            "fitting", "n_zml", "p2p_zml", "p_zml", "s_zml", "tab",
                                                            "tooltip"}));
}

TEST_F(ui_template_looks, a_drop_list_takes_the_size_of_its_button_template)
{
    button_template_u* look = keep(button_look_).get();
    look->width = 150;
    look->height = 30;
    look->n_zml.assign_cstr("drop:%0");
    // Made 300 x 100 on purpose, so both sides have to shrink to the template's 150 x 30.
    auto* drop = put(make<droplist_common_u>(100, 400, 500, 400));
    put(make<list_common_u>(100, 400, 400, 200), drop);
    drop->look_template.assign(look);
    load();
    // Left and bottom stay put: 100 + 150 = 250 on the right and 400 + 30 = 430 at the top.
    EXPECT_EQ((std::array<float, 4>{drop->coords_l, drop->coords_r, drop->coords_t, drop->coords_b}),
              (std::array<float, 4>{100, 250, 430, 400}));
    // The button inside must follow the new size, as it is the part that shows the caption.
    auto* button = dynamic_cast<button_common_u*>(drop->drop_button());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ((std::array<float, 2>{button->coords_r, button->coords_t}), (std::array<float, 2>{250, 430}));
    // The caption becomes the button's value and its looks are generated from it at once, without
    // a refresh.
    drop->set_caption(button, "Fast");
    EXPECT_STREQ(button->value.c_str(), "Fast");
    EXPECT_STREQ(button->n_zml.c_str(), "drop:Fast");
}

TEST_F(ui_template_looks, only_the_generated_keys_are_refused_to_editors)
{
    // Each list is complete, so a key that becomes generated, or ceases to be, has to be added or
    // removed here too.
    const struct {
        view_u* view;
        std::vector<std::string> refused;
    } cases[] = {
        {put(make<text_common_u>(0, 10, 10, 0)), {"tab", "text"}},
        {put(make<frame_common_u>(0, 10, 10, 0)),
         {"area_b", "area_l", "area_r", "area_t", "color", "corner", "hline", "inside", "inside_inset",
          "inside_tile", "tab", "text", "tile", "vline"}},
        {put(make<slider_common_u>(0, 10, 10, 0)),
         {"d_background", "d_zml", "margin", "n_background", "n_zml", "p_zml", "s_zml"}},
        {put(make<inputline_common_u>(0, 10, 10, 0)), {"cursor", "style"}},
        {put(make<droplist_common_u>(0, 10, 10, 0)),
         {"area_b", "area_l", "area_r", "area_t", "d_zml", "fitting", "n_zml", "p2p_zml", "p_zml", "s_zml", "tab",
          "tooltip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view->get_descriptor()->type_name());
        EXPECT_EQ(refused_keys(c.view), c.refused);
    }
}

// A widget written to a file while it is shown keeps what it generated: the
// file holds only its value and template, and the widget does not lay out
// empty looks at its next change of size.
TEST_F(ui_template_looks, a_saved_widget_keeps_its_generated_texts_and_its_file_only_its_value)
{
    native_root_t root;
    temp_folder_t folder;
    // The file checks and the text checks use separate lists, because a generated key may be empty
    // even while the widget is shown.
    struct case_t {
        // Owned by no one until the loop below takes it over.
        view_u* widget;
        std::vector<const char*> generated;  // written empty
        std::function<std::vector<const string_dyn_t*>(view_u*)> texts;
    };
    auto* text = loose<text_common_u>();
    // Gives the text something to show; the inputline below needs no value, as its style and
    // cursor have defaults.
    text->value.assign_cstr("A");
    auto* frame = loose<frame_common_u>();
    frame->value.assign_cstr("A");
    auto* slider = loose<slider_common_u>();
    slider->value.assign_cstr("A");
    const case_t cases[] = {
        {text, {"text"}, [](view_u* v) { return texts_of<text_common_u>(v, {&text_common_u::text}); }},
        {frame,
         {"corner", "inside", "vline", "hline", "text"},
         [](view_u* v) {
             // The key inside is left out, for a frame without a template has it empty and the
             // loop demands that each text is not.
             return texts_of<frame_common_u>(
                 v, {&frame_common_u::corner, &frame_common_u::vline, &frame_common_u::hline, &frame_common_u::text});
         }},
        {slider,
         {"n_background", "d_background", "s_zml", "n_zml", "p_zml", "d_zml"},
         [](view_u* v) {
             return texts_of<slider_common_u>(v, {&slider_common_u::n_zml, &slider_common_u::s_zml,
                                                  &slider_common_u::p_zml, &slider_common_u::d_zml,
                                                  &slider_common_u::n_background, &slider_common_u::d_background});
         }},
        {loose<inputline_common_u>(),
         {"style", "cursor"},
         [](view_u* v) {
             return texts_of<inputline_common_u>(v, {&inputline_common_u::style, &inputline_common_u::cursor});
         }},
    };
    // Copies the characters, since the pointers lead to live strings that the save or the resize
    // could change.
    const auto values = [](const std::vector<const string_dyn_t*>& texts) {
        std::vector<std::string> out;
        for (const string_dyn_t* t : texts)
            out.emplace_back(t->c_str());
        return out;
    };
    int index = 0;
    for (const case_t& c : cases) {
        // From here the widget has an owner and is destroyed at the end of its round, also when an
        // assertion leaves the test.
        owner_ptr_t<view_u> widget(c.widget);
        SCOPED_TRACE(widget->get_descriptor()->type_name());
        widget->init_after_load();
        const std::vector<std::string> before = values(c.texts(widget.get()));
        // Empty texts would make the comparisons below hold without showing anything.
        for (const std::string& text : before)
            ASSERT_FALSE(text.empty());

        const std::string path = folder / ("widget" + std::to_string(index++) + ".kul");
        ASSERT_TRUE(save_unit_tree(path.c_str(), widget.get()));
        const std::string file = read_text_file(path);
        // The leading space makes the key match whole: a longer key that merely ends in text does
        // not count.
        for (const char* key : c.generated)
            EXPECT_NE(file.find(std::string(" ") + key + ": \"\""), std::string::npos) << key << "\n" << file;
        // Saving writes the keys as empty, yet the widget in memory must come out of it with its
        // texts unchanged.
        EXPECT_EQ(values(c.texts(widget.get())), before);
        // The new rectangle is square, which counts as lying, so the slider keeps its orientation
        // and the same looks are expected.
        widget->set_coords({0, 120, 120, 0});
        EXPECT_EQ(values(c.texts(widget.get())), before);

        // Read back, the widget generates the same texts from its value.
        owner_ptr_ret_t<view_u> read = load_unit_tree<view_u>(path.c_str());
        ASSERT_NE(read.get(), nullptr);
        // The file holds the looks empty; it is this call that generates them again from the
        // value.
        read.get()->init_after_load();
        EXPECT_EQ(values(c.texts(read.get())), before);
    }
}

// The shipped template files hold, for every template class, a template
// that sizes its widget and one that leaves the size free.
TEST(ui_shipped_templates, every_template_file_holds_a_sized_and_an_unsized_template)
{
    // A plain TEST has no fixture, so the unit system, the types and the file system are brought
    // up here and taken down at the end in reverse.
    ASSERT_TRUE(acquire_default_unit_system());
    register_ui_unit_types(1);
    fs_startup();
    {
        // The inner block ends the device's life before fs_shutdown is called.
        native_device_t data(fs_io_system(),
                             (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string());
        fs_set_root_device(&data);
        owner_ptr_ret_t<template_manager_u> made = create_default_unit<template_manager_u>();
        owner_ptr_t<template_manager_u> manager(std::move(made));
        manager->load_ui_templates();
        const struct {
            const char* file;
            // Held by reference, so the manager must outlive this table's use; the templates are
            // seen through their common base.
            const owner_array_t<common_template_u>& templates;
        } files[] = {
            {"text", manager->text_templates},     {"button", manager->button_templates},
            {"frame", manager->frame_templates},   {"slider", manager->slider_templates},
            {"inputline", manager->inputline_templates},
        };
        for (const auto& f : files) {
            int sized = 0;
            int unsized = 0;
            for (uint32_t i = 0; i < f.templates.count(); ++i) {
                // One fixed side is enough to count as sized; unsized means that both are free.
                const common_template_u* look = f.templates.at(i);
                (look->has_width() || look->has_height() ? sized : unsized) += 1;
            }
            EXPECT_GT(sized, 0) << f.file;
            EXPECT_GT(unsized, 0) << f.file;
        }
        // A button look whose caption is set in its own font: a button row
        // measures its labels in it.
        bool font_tag = false;
        // One button look with such a tag anywhere in its normal text is enough.
        for (uint32_t i = 0; i < manager->button_templates.count(); ++i)
            font_tag = font_tag || std::string(static_cast<const button_template_u*>(manager->button_templates.at(i))
                                                   ->n_zml.c_str())
                                           .find("<font face=") != std::string::npos;
        EXPECT_TRUE(font_tag);
        // The templates are destroyed first and the deferred destruction is run through, while the
        // root device is still in place; then the device is unhooked before it goes out of scope.
        manager.reset();
        run_deferred_unit_destruction();
        fs_set_root_device(nullptr);
    }
    fs_shutdown();
    register_ui_unit_types(2);
    release_default_unit_system();
}

}  // namespace template_looks_suite
}  // namespace zarel::test

namespace zarel::test {
namespace template_looks_suite {

// Tries the widget classes one by one, since each has a look_template of its own type and they
// share no base to ask. Null means either that no template is linked or that the view is of none
// of these classes. The first match wins, so a class derived from one listed earlier is answered
// there.
const common_template_u* linked_template(view_u* view)
{
    if (auto* w = dynamic_cast<text_common_u*>(view))
        return w->look_template.get();
    if (auto* w = dynamic_cast<frame_common_u*>(view))
        return w->look_template.get();
    if (auto* w = dynamic_cast<slider_common_u*>(view))
        return w->look_template.get();
    if (auto* w = dynamic_cast<inputline_common_u*>(view))
        return w->look_template.get();
    if (auto* w = dynamic_cast<list_common_u*>(view))
        return w->look_template.get();
    if (auto* w = dynamic_cast<droplist_common_u*>(view))
        return w->look_template.get();
    if (auto* w = dynamic_cast<button_common_u*>(view))
        return w->look_template.get();
    return nullptr;
}

// The sample window of every template-driven widget loads from the packed
// archive with the shipped templates linked by name.
TEST(ui_sample_common_widgets, load_from_base_vkp_with_their_templates)
{
    ASSERT_TRUE(acquire_default_unit_system());
    register_ui_unit_types(1);
    // The faded text in the sample window belongs to the support types, so these are registered
    // besides the ui types before the script is read.
    register_support_types(1);
    fs_startup();
    {
        std::unique_ptr<zip_device_t> base = create_zipfs_device(built_base_archive_path().c_str());
        // Both a missing device and one that could not be read as an archive end the test here,
        // before it becomes the root.
        ASSERT_TRUE(base && base->valid);
        fs_set_root_device(base.get());
        owner_ptr_t<template_manager_u> manager(create_default_unit<template_manager_u>());
        // The templates must be in place before the window loads, because the script links them by
        // name.
        manager->load_ui_templates();
        owner_ptr_t<window_u> window(load_ui_script("sample", "", 0, "/ui/test_common_widgets.kul"));
        ASSERT_NE(window.get(), nullptr);
        // An empty look means that no template is linked: some widgets show their default look on
        // purpose, and the faded text is not among the classes linked_template knows.
        const struct {
            uint32_t id;
            const unit_descriptor_t* type;
            const char* look;  // the linked template's unit name
        } views[] = {
            {10, &frame_common_u::descriptor, "look.frame.panel"},
            {20, &text_common_u::descriptor, "look.text.title"},
            {21, &text_common_u::descriptor, ""},
            {30, &frame_common_u::descriptor, "look.frame.box"},
            {31, &frame_common_u::descriptor, ""},
            {40, &slider_common_u::descriptor, "look.slider.std"},
            {41, &slider_common_u::descriptor, ""},
            {50, &inputline_common_u::descriptor, "look.input.name"},
            {51, &inputline_common_u::descriptor, ""},
            {60, &list_common_u::descriptor, "look.button.std"},
            {70, &droplist_common_u::descriptor, "look.button.std"},
            {71, &list_common_u::descriptor, "look.button.menu"},
            {80, &button_common_u::descriptor, "look.button.menu"},
            {90, &ui_faded_text_u::descriptor, ""},
        };
        for (const auto& v : views) {
            view_u* view = window->find_view_by_id(v.id, false);
            ASSERT_NE(view, nullptr) << v.id;
            // Compares the exact class, so a widget read as a parent or a derived class fails even
            // if the look matches.
            EXPECT_EQ(view->get_descriptor(), v.type) << v.id;
            EXPECT_EQ(template_unit_name(linked_template(view)), v.look) << v.id;
        }
        // The title's text is its template filled from the value.
        EXPECT_STREQ(static_cast<text_common_u*>(window->find_view_by_id(20, false))->text.c_str(),
                     "<font face=/font/latin/big.font><align hstyle=center>@@ui_loading@@</align></font>");
        // The window goes before the manager, as its widgets link the manager's templates.
        window.reset();
        manager.reset();
        run_deferred_unit_destruction();
        fs_set_root_device(nullptr);
    }
    fs_shutdown();
    // The types are withdrawn in the reverse order of their registration, after the last unit has
    // been destroyed.
    register_support_types(2);
    register_ui_unit_types(2);
    release_default_unit_system();
}

}  // namespace template_looks_suite
}  // namespace zarel::test
