// Look templates: a value's parts filled into a template text, and the five
// template files read into the manager's arrays.
#include "ui/template_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/template_value.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

TEST(template_value, split_at_bar_keeps_empty_parts_but_not_a_trailing_one)
{
    const struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"A|B", {"A", "B"}},
        {"A||C", {"A", "", "C"}},
        {"A|", {"A"}},
        {"|B", {"", "B"}},
        {"A", {"A"}},
        {"", {""}},
        {"|", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::split_at_bar(c.text), c.parts) << c.text;
}

std::string filled(const char* value, const char* template_text)
{
    string_dyn_t out;
    ui::format_template_value(out, value, template_text);
    return out.c_str();
}

TEST(template_value, placeholders_take_their_parts_in_ascending_order)
{
    test::recording_handler_t log;
    const struct {
        const char* value;
        const char* template_text;
        const char* expected;
    } cases[] = {
        {"A|B", "%1 %0", "B A"},
        {"A||C", "[%0][%1][%2]", "[A][][C]"},
        {"A|B", "%0 %2", "A %2"},  // no part: kept as written
        {"A", "%0%0%0", "AAA"},
        {"", "<%0>", "<>"},
        // "%1" is filled before "%10" is looked for, so it takes its start.
        {"a|b|c|d|e|f|g|h|i|j|k", "%10 %1 %9", "b0 b j"},
        // What a pass puts in is not searched by that pass, but by later ones.
        {"x%0y|1", "%0", "x%0y"},
        {"%1|B", "%0", "B"},
        {"%1%1|%0", "%0", "%0%0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled(c.value, c.template_text), c.expected) << c.value << " into " << c.template_text;
    EXPECT_TRUE(log.messages.empty());
}

// Each part holds sixteen of the next placeholder: eight such parts would
// make eight gigabytes of one short template; the fourth pass passes the
// limit.
TEST(template_value, a_text_growing_past_the_limits_is_cut_with_one_line)
{
    test::recording_handler_t log;
    std::string value;
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            value += "|";
        for (int n = 0; n < 16; ++n)
            value += "%" + std::to_string(i + 1);
    }
    const std::string out = filled(value.c_str(), "<%0>");
    EXPECT_EQ(out.size(), ui::template_value_limit);
    EXPECT_EQ(out.substr(0, 5), "<%4%4");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.has("[ui] A filled look template grew past 65536 bytes; it is cut there.", LOG_ERROR));

    // A template that is already too long is cut too.
    log.messages.clear();
    const std::string long_template(ui::template_value_limit + 10, 'x');
    EXPECT_EQ(filled("A", long_template.c_str()).size(), ui::template_value_limit);
    EXPECT_EQ(log.messages.size(), 1u);

    // Parts past the part limit are left out, with their own line. Each
    // part but the last two puts its own placeholder back, so that "%2"
    // leaves the start of "%256" as it was.
    log.messages.clear();
    std::string many = "%0";
    for (size_t i = 1; i <= ui::template_value_part_limit; ++i)
        many += "|" + (i == 255 ? std::string("A") : i == 256 ? std::string("B") : "%" + std::to_string(i));
    EXPECT_EQ(filled(many.c_str(), "%255 %256"), "A %256");
    EXPECT_TRUE(log.has("[ui] A look value has 257 parts; only the first 256 are filled in.", LOG_ERROR));
}

class look_templates : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        register_ui_unit_types(1);  // the template classes with the widgets
        fs_startup();
        owner_ptr_ret_t<ui::template_manager_u> made = create_default_unit<ui::template_manager_u>();
        manager_.adopt(made);
    }
    void TearDown() override
    {
        manager_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    void mount(const std::string& folder)
    {
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder);
        fs_set_root_device(root_.get());
    }
    static std::string kul(const std::string& units) { return "KulNunit\n{\n" + units + "}\n"; }
    static std::string name_of(const ui::common_template_u* look) { return look ? look->name.c_str() : "(none)"; }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    owner_ptr_t<ui::template_manager_u> manager_;
    test::recording_handler_t log_;
};

TEST_F(look_templates, each_file_fills_its_array_and_a_failing_file_leaves_only_its_own_empty)
{
    folder_.put("ui/template/text.kul",
                kul("ui::text_template : t.title {\n name: \"title\"\n text: \"<%0>\"\n}\n"
                    "ui::view : .stray {\n id: 4\n}\n"
                    "ui::text_template : t.label {\n name: \"label\"\n height: 24\n}\n"));
    folder_.put("ui/template/button.kul",
                kul("ui::button_template : t.button {\n name: \"std\"\n width: 136\n n_zml: \"%0\"\n}\n"));
    folder_.put("ui/template/slider.kul", kul("ui::slider_template : t.slider {\n margin_vert: 4\n}\n"));
    folder_.put("ui/template/inputline.kul",
                kul("ui::inputline_template : t.console {\n limit: nil\n}\n"
                    "ui::inputline_template : t.name {\n limit: 20\n keep_input: false\n}\n"));
    mount(folder_.path());
    ui::template_manager_u& templates = *manager_.get();
    templates.load_ui_templates();

    EXPECT_TRUE(log_.has("load_filtered_unit_array() - Failed to open file (/ui/template/frame.kul)", LOG_ERROR));
    EXPECT_TRUE(log_.has("/ui/template/frame.kul read failed !", LOG_ERROR));
    for (const auto& message : log_.messages)
        EXPECT_NE(message.first.find("frame.kul"), std::string::npos) << message.first;
    // The view in the text file is no template: it goes with the load.
    ASSERT_EQ(templates.text_templates.count(), 2u);
    EXPECT_EQ(name_of(templates.text_templates.at(0)), "title");
    EXPECT_EQ(name_of(templates.text_templates.at(1)), "label");
    const auto* label = dynamic_cast<const ui::text_template_u*>(templates.text_templates.at(1));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->has_width());
    EXPECT_TRUE(label->has_height());
    ASSERT_EQ(templates.button_templates.count(), 1u);
    const auto* button = dynamic_cast<const ui::button_template_u*>(templates.button_templates.at(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width, 136.0f);
    EXPECT_STREQ(button->n_zml.c_str(), "%0");
    EXPECT_EQ(templates.frame_templates.count(), 0u);
    ASSERT_EQ(templates.slider_templates.count(), 1u);
    EXPECT_EQ(dynamic_cast<const ui::slider_template_u*>(templates.slider_templates.at(0))->margin_vert, 4);
    ASSERT_EQ(templates.inputline_templates.count(), 2u);
    const auto* console = dynamic_cast<const ui::inputline_template_u*>(templates.inputline_templates.at(0));
    const auto* name = dynamic_cast<const ui::inputline_template_u*>(templates.inputline_templates.at(1));
    ASSERT_TRUE(console && name);
    EXPECT_EQ(console->limit, ui::inputline_template_u::limit_unset);
    EXPECT_STREQ(console->style.c_str(), "%s");
    EXPECT_STREQ(console->cursor.c_str(), "_");
    EXPECT_TRUE(console->keep_input);
    EXPECT_EQ(name->limit, 20u);
    EXPECT_FALSE(name->keep_input);

    // Loading again replaces what the first load read (its names are free
    // again, not taken twice); a file that does not read is logged.
    log_.messages.clear();
    folder_.put("ui/template/slider.kul", kul("ui::slider_template : t.broken {\n margin_vert: \n"));
    templates.load_ui_templates();
    EXPECT_TRUE(
        log_.has("load_filtered_unit_array() - Failed to load units from file (/ui/template/slider.kul)", LOG_ERROR));
    EXPECT_TRUE(log_.has("/ui/template/slider.kul read failed !", LOG_ERROR));
    EXPECT_EQ(templates.text_templates.count(), 2u);
    EXPECT_EQ(templates.button_templates.count(), 1u);
    EXPECT_EQ(templates.slider_templates.count(), 0u);
    EXPECT_EQ(templates.inputline_templates.count(), 2u);
}

// The build stages the sample data two levels above the program.
TEST_F(look_templates, the_sample_templates_load_and_fill)
{
    mount((std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string());
    ui::template_manager_u& templates = *manager_.get();
    templates.load_ui_templates();
    EXPECT_TRUE(log_.messages.empty()) << log_.messages[0].first;
    for (const owner_array_t<ui::common_template_u>* kind :
         {&templates.text_templates, &templates.button_templates, &templates.frame_templates,
          &templates.slider_templates, &templates.inputline_templates})
        EXPECT_GE(kind->count(), 1u);
    const auto* label = dynamic_cast<const ui::text_template_u*>(find_unit_by_name("look.text.label"));
    ASSERT_NE(label, nullptr);
    string_dyn_t out;
    ui::format_template_value(out, "Hi|ff00ff00", label->text.c_str());
    EXPECT_STREQ(out.c_str(), "<color value=ff00ff00>Hi");
    const auto* frame = dynamic_cast<const ui::frame_template_u*>(templates.frame_templates.at(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->color, 0xc0ffffffu);
}

}  // namespace
}  // namespace zarel
