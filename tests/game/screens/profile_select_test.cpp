// The profile screen over the sample "/ui/profile.kul" and a temporary home:
// the first start that cannot be left without a name, names trimmed and
// compared with letter case, renaming, deleting (the active profile too),
// ESC and ENTER with their delay, the choice that switches the profile as
// the screen hides, and a driver's name with quotes, bars and tags that is
// stored as typed and shown as typed.
#include "game/screens/profile_select_hdl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/profile_manager.h"
#include "game/screens/main_menu_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/screens/options_menu_hdl.h"
#include "game/screens/credits_hdl.h"
#include "game/screens/shown_text.h"
#include "support/menu_screens_fixture.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ui/input_line.h"
#include "ui/list.h"
#include "ui/localizer.h"
#include "ui/template_value.h"
#include "ui/text_common.h"
#include "ui/text_view.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using hdl = profile_select_hdl_u;

// What a reader sees of a mark-up text that went through the localiser:
// the characters of its verbatim runs, and a '<' laid out between two runs.
// Anything outside the runs other than that is reported in brackets, so a
// tag or a key that escaped a run shows.
std::string verbatim_characters(const std::string& text)
{
    const std::string open = "<VERBATIM>";
    const std::string close = "</VERBATIM>";
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, open.size(), open) == 0) {
            const size_t end = text.find(close, at + open.size());
            if (end == std::string::npos)
                return out + "[unclosed]";
            out += text.substr(at + open.size(), end - at - open.size());
            at = end + close.size();
        } else if (text[at] == '<' && text.compare(at + 1, open.size(), open) == 0) {
            out += '<';
            ++at;
        } else {
            out += "[" + std::string(1, text[at]) + "]";
            ++at;
        }
    }
    return out;
}

std::string rect_text(const ui::ui_rect_t& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g %g", r.left, r.right, r.top, r.bottom);
    return text;
}

const char* test_translation(const char* key)
{
    const std::string k = key;
    if (k == "ui_ok")
        return "OK";
    if (k == "ui_driver")
        return "Driver";
    if (k == "ui_profile_delete_dlg")
        return "Delete '$PROFILE$'?";
    return nullptr;
}

class profile_select_test : public test::menu_screens_fixture {
protected:
    profile_select_test()
        : menu_screens_fixture({&hdl::descriptor, &main_menu_hdl_u::descriptor, &options_menu_hdl_u::descriptor,
                                &credits_hdl_u::descriptor})
    {
    }

    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        if (HasFatalFailure())
            return;
        create_localizer();
        saved_translation_ = set_translation_callback(test_translation);
        manager_->adopt_hidden(game_->message_box_window.get());
        handler_ = load_screen<hdl>("/ui/profile.kul", "profile", "profile", 64);
        ASSERT_NE(handler_, nullptr);
        manager_->adopt_hidden(screen_.get());
    }
    void TearDown() override
    {
        main_menu_.reset();
        menu_screens_fixture::TearDown();
        set_translation_callback(saved_translation_);
        destroy_localizer();
    }

    profile_manager_t& profiles() { return game_->profile_manager; }
    ui::view_u* view(uint32_t id) const { return screen_->find_view_by_id(id, false); }
    ui::list_u* list() const { return dynamic_cast<ui::list_u*>(view(hdl::profile_list)); }
    ui::inputline_u* input() const { return dynamic_cast<ui::inputline_u*>(view(hdl::name_input)); }
    bool dialog_open() const { return view(hdl::name_dialog)->visible; }
    bool input_has_keys() const { return screen_->active_view() == view(hdl::name_input); }

    // The names of the rows in order, as they read on screen.
    std::vector<std::string> shown_rows() const
    {
        std::vector<std::string> names;
        for (int32_t row = 0; row < list()->row_count(); ++row) {
            ui::list_item_t item;
            item.mask = ui::LIST_FIELD_TEXT;
            list()->get_item(row, item);
            names.push_back(verbatim_characters(item.row.text));
        }
        return names;
    }
    std::string selected_row_name() const
    {
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT;
        if (list()->selected_row < 0 || !list()->get_item(list()->selected_row, item))
            return "(none)";
        return verbatim_characters(item.row.text);
    }
    void select_row_named(const std::string& name)
    {
        const std::vector<std::string> rows = shown_rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == name)
                list()->select_item(int32_t(i), false);
    }

    void show() { handler_->open(); }
    bool key(uint16_t code)
    {
        ui::ui_key_message_t message;
        message.key = code;
        return handler_->on_event(nullptr, ui::UI_MSG_KEY_DOWN, &message);
    }
    bool click(uint32_t id, bool state = false)
    {
        return handler_->on_event(view(id), ui::UI_MSG_CLICKED, &state);
    }
    // Typed and confirmed with ENTER, once the key delay has run out.
    void enter_name(const char* text)
    {
        handler_->key_delay = 0.0f;
        input()->set_text(text);
        key(28);
    }
    // Frames of 10 ms, two seconds at most, until the screen is hidden.
    void run_until_hidden()
    {
        for (int i = 0; i < 200 && ui::window_shown(screen_.get()); ++i)
            handler_->step(0.01f);
    }
    int32_t chosen_cvar() const { return cvar_get_int(find_cvar("g_profile")); }

    owner_ptr_t<ui::window_u> main_menu_;
    hdl* handler_ = nullptr;
    translation_callback_t saved_translation_ = nullptr;
};

// No profile yet: the dialog asks for a new one and cannot be left; the
// back button is hidden and view 330 takes the whole screen; a blank name
// is refused, a padded one stored trimmed and not made active.
TEST_F(profile_select_test, the_first_start_asks_for_a_name_until_one_is_given)
{
    show();
    EXPECT_TRUE(dialog_open());
    EXPECT_STREQ(dynamic_cast<ui::text_common_u*>(view(hdl::name_title))->get_value(), "@@ui_new_profile@@");
    EXPECT_FALSE(view(hdl::back_button)->visible);
    const ui::view_u* cover = view(hdl::cover_view);
    EXPECT_TRUE(cover->has_area);
    EXPECT_EQ(rect_text(cover->area()), "0 1024 768 0");
    EXPECT_TRUE(input_has_keys());

    // Cancel, ESC, back and select only give the keys back to the name.
    for (const char* how : {"cancel", "escape", "back", "select"}) {
        screen_->set_pressed_view(nullptr, true);
        const std::string what = how;
        if (what == "cancel")
            EXPECT_TRUE(click(hdl::cancel_button));
        else if (what == "escape")
            EXPECT_TRUE(key(1));
        else if (what == "back")
            EXPECT_TRUE(click(hdl::back_button, true));
        else
            EXPECT_TRUE(click(hdl::select_button));
        handler_->key_delay = 0.0f;
        EXPECT_TRUE(dialog_open()) << how;
        EXPECT_TRUE(input_has_keys()) << how;
        EXPECT_TRUE(ui::window_shown(screen_.get())) << how;
    }

    enter_name(" \t\f\r\n ");
    EXPECT_TRUE(dialog_open());
    EXPECT_EQ(input()->get_text(), "");
    EXPECT_TRUE(input_has_keys());
    EXPECT_EQ(profiles().profiles.count(), 0u);

    enter_name("\t Ann  ");
    ASSERT_EQ(profiles().profiles.count(), 1u);
    EXPECT_STREQ(profiles().profiles.at(0)->driver_name.c_str(), "Ann");
    EXPECT_EQ(profiles().active_profile_id, 0u);
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(selected_row_name(), "Ann");
    EXPECT_EQ(screen_->active_view(), list());
    EXPECT_FALSE(view(hdl::delete_button)->enabled);
}

// Names are compared byte by byte: one differing only in letter case is a
// new name, an equal one (also renaming a profile to its own name) leaves
// the dialog open with what was typed. The rows keep the list's order.
TEST_F(profile_select_test, names_are_unique_with_letter_case_and_trimmed)
{
    profiles().create_profile("Ann");
    profiles().switch_profile(1);
    show();
    EXPECT_FALSE(dialog_open());
    EXPECT_TRUE(view(hdl::back_button)->visible);
    EXPECT_EQ(rect_text(view(hdl::cover_view)->area()), "0 0 0 0");
    EXPECT_FALSE(view(hdl::delete_button)->enabled);

    struct case_t {
        bool creating;
        const char* typed;
        bool accepted;
        std::vector<std::string> rows;
    };
    const case_t cases[] = {
        {true, "ann", true, {"Ann", "ann"}},
        {true, "Ann", false, {"Ann", "ann"}},
        {true, " ann ", false, {"Ann", "ann"}},
        {true, "bob", true, {"Ann", "ann", "bob"}},
        {true, "Al", true, {"Al", "Ann", "ann", "bob"}},
        // Renaming the selected "Al" to its own name, then to another's.
        {false, "Al", false, {"Al", "Ann", "ann", "bob"}},
        {false, "bob", false, {"Al", "Ann", "ann", "bob"}},
        {false, "  Cy", true, {"Ann", "ann", "bob", "Cy"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(click(c.creating ? hdl::new_button : hdl::rename_button));
        ASSERT_TRUE(dialog_open());
        EXPECT_STREQ(dynamic_cast<ui::text_common_u*>(view(hdl::name_title))->get_value(),
                     c.creating ? "@@ui_new_profile@@" : "@@ui_rename_profile@@");
        if (!c.creating)
            EXPECT_EQ(input()->get_text(), selected_row_name());
        enter_name(c.typed);
        EXPECT_EQ(dialog_open(), !c.accepted);
        EXPECT_EQ(shown_rows(), c.rows);
        if (c.accepted) {
            std::string trimmed = c.typed;
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            trimmed.erase(trimmed.find_last_not_of(' ') + 1);
            EXPECT_EQ(selected_row_name(), trimmed);
            EXPECT_TRUE(view(hdl::delete_button)->enabled);
        } else {
            EXPECT_EQ(input()->get_text(), c.typed);
            EXPECT_TRUE(click(hdl::cancel_button));
            EXPECT_FALSE(dialog_open());
        }
    }
    // The rename was stored, and the active profile kept its name.
    profile_manager_t again;
    ASSERT_TRUE(again.load_profiles());
    std::vector<std::string> stored;
    for (uint32_t i = 0; i < again.profiles.count(); ++i)
        stored.push_back(again.profiles.at(i)->driver_name.c_str());
    EXPECT_EQ(stored, (std::vector<std::string>{"Ann", "ann", "bob", "Cy"}));
    EXPECT_EQ(profiles().active_profile_id, 1u);
    again.profiles.clear();
}

// ENTER and ESC act once within half a second: the second key is not
// handled (it goes on to whoever else wants it).
TEST_F(profile_select_test, a_second_enter_within_half_a_second_is_ignored)
{
    profiles().create_profile("Ann");
    profiles().switch_profile(1);
    show();
    click(hdl::new_button);
    input()->set_text("Bob");
    EXPECT_TRUE(key(28));
    click(hdl::new_button);
    input()->set_text("Cy");
    EXPECT_FALSE(key(156));
    handler_->step(0.49f);
    EXPECT_FALSE(key(28));
    EXPECT_EQ(profiles().profiles.count(), 2u);
    handler_->step(0.02f);
    EXPECT_TRUE(key(156));
    EXPECT_EQ(profiles().profiles.count(), 3u);
    EXPECT_FALSE(key(1));
}

// Choosing: ENTER in the list, the select button or a double click close
// the screen, and the switch happens once it has hidden. The back button
// and ESC close it keeping the active profile, whatever row is selected;
// the profile already active is no switch.
TEST_F(profile_select_test, the_choice_switches_as_the_screen_hides_and_back_keeps_the_profile)
{
    profiles().create_profile("Ann");
    profiles().create_profile("Bob");
    profiles().switch_profile(1);
    struct case_t {
        const char* how;
        const char* row;
        uint32_t active_after;
    };
    const case_t cases[] = {
        {"escape", "Bob", 1}, {"back", "Bob", 1},   {"enter", "Bob", 2},
        {"select", "Ann", 1}, {"double", "Bob", 2}, {"enter", "Bob", 2},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.row);
        handler_->key_delay = 0.0f;
        show();
        run_until_hidden();  // nothing closes it by itself
        ASSERT_TRUE(ui::window_shown(screen_.get()));
        EXPECT_EQ(selected_row_name(), profiles().find_profile(profiles().active_profile_id)->driver_name.c_str());
        select_row_named(c.row);
        const std::string how = c.how;
        const int32_t chosen_before = chosen_cvar();
        const uint32_t before = profiles().active_profile_id;
        if (how == "escape") {
            EXPECT_TRUE(key(1));
            // The back button's press runs first; the screen stays meanwhile.
            EXPECT_EQ(handler_->press_view_id, hdl::back_button);
        } else if (how == "back") {
            EXPECT_TRUE(click(hdl::back_button, true));
            EXPECT_EQ(handler_->press_view_id, hdl::back_button);
        } else if (how == "enter") {
            EXPECT_TRUE(key(28));
        } else if (how == "select") {
            EXPECT_TRUE(click(hdl::select_button));
        } else {
            EXPECT_TRUE(handler_->on_event(list(), ui::UI_MSG_LIST_DOUBLE_CLICK, nullptr));
        }
        // The switch waits for the screen to hide.
        EXPECT_EQ(profiles().active_profile_id, before);
        run_until_hidden();
        EXPECT_FALSE(ui::window_shown(screen_.get()));
        EXPECT_EQ(profiles().active_profile_id, c.active_after);
        if (before != c.active_after)
            EXPECT_EQ(chosen_cvar(), int32_t(c.active_after));
        else
            EXPECT_EQ(chosen_cvar(), chosen_before);
    }
}

// Delete asks first, naming the profile, and only while two or more exist.
// Deleting another profile leaves the active one and the screen; deleting
// the active one makes the first remaining profile active at once, reading
// its own options rather than saving the deleted one's over them.
TEST_F(profile_select_test, deleting_asks_and_the_active_profile_passes_to_the_first_remaining)
{
    profiles().create_profile("Cy");
    profiles().create_profile("Ann");
    profiles().create_profile("Bob");
    profiles().switch_profile(3);
    show();
    EXPECT_TRUE(view(hdl::delete_button)->enabled);

    // Another profile: "Ann".
    select_row_named("Ann");
    EXPECT_TRUE(click(hdl::delete_button));
    EXPECT_TRUE(handler_->confirm_pending);
    const auto* question = dynamic_cast<const ui::text_u*>(game_->message_box_window->find_view_by_id(110, false));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(verbatim_characters(localize(question->text.c_str())), "[D][e][l][e][t][e][ ][']Ann['][?]");
    handler_->confirm_pending = false;
    handler_->on_confirmed(hdl::delete_action);
    EXPECT_EQ(shown_rows(), (std::vector<std::string>{"Bob", "Cy"}));
    EXPECT_EQ(profiles().active_profile_id, 3u);
    EXPECT_EQ(selected_row_name(), "Bob");
    EXPECT_TRUE(ui::window_shown(screen_.get()));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "profile02"));

    // The active one: "Bob", whose options differ from Cy's; "Cy" is first
    // in the manager's order.
    const std::string cy_options = test::read_text_file(folder_ / "profile01/config.cfg");
    cvar_set_value(find_cvar("g_detail_veg"), "0");
    select_row_named("Bob");
    handler_->on_confirmed(hdl::delete_action);
    EXPECT_EQ(profiles().active_profile_id, 1u);
    EXPECT_EQ(chosen_cvar(), 1);
    EXPECT_EQ(shown_rows(), (std::vector<std::string>{"Cy"}));
    EXPECT_EQ(selected_row_name(), "Cy");
    EXPECT_FALSE(view(hdl::delete_button)->enabled);
    EXPECT_EQ(test::read_text_file(folder_ / "profile01/config.cfg"), cy_options);

    // One profile left: no question.
    handler_->ask_delete();
    EXPECT_FALSE(handler_->confirm_pending);
    EXPECT_EQ(profiles().profiles.count(), 1u);
}

// A name with a double quote, a bar and a tag is stored and read back as
// typed, and reads as typed in the list, the delete question and the
// driver line (whose look splits its value at bars: there the bar shows as
// the broken bar).
TEST_F(profile_select_test, a_name_with_quotes_bars_and_tags_is_stored_and_shown_as_typed)
{
    const std::string name = "Say \"hi\" |<b>x</b>";
    profiles().create_profile("Ann");
    profiles().switch_profile(1);
    show();
    click(hdl::new_button);
    enter_name(name.c_str());
    ASSERT_EQ(profiles().profiles.count(), 2u);
    EXPECT_EQ(profiles().profiles.at(1)->driver_name.c_str(), name);

    profile_manager_t again;
    ASSERT_TRUE(again.load_profiles());
    ASSERT_EQ(again.profiles.count(), 2u);
    EXPECT_EQ(again.profiles.at(1)->driver_name.c_str(), name);
    again.profiles.clear();

    std::string bar_shown = name;
    bar_shown[bar_shown.find('|')] = '\xA6';
    EXPECT_EQ(selected_row_name(), bar_shown);

    handler_->ask_delete();
    const auto* question = dynamic_cast<const ui::text_u*>(game_->message_box_window->find_view_by_id(110, false));
    ASSERT_NE(question, nullptr);
    const std::string asked = verbatim_characters(localize(question->text.c_str()));
    EXPECT_EQ(asked, "[D][e][l][e][t][e][ ][']" + name + "['][?]");

    // The driver line, filled into the label look as the main menu shows it.
    profiles().switch_profile(2);
    string_dyn_t filled;
    ui::format_template_value(filled, driver_label_value(profiles()).c_str(), "<color value=%1>%0");
    EXPECT_EQ(verbatim_characters(localize(filled.c_str())),
              "[<][c][o][l][o][r][ ][v][a][l][u][e][=][f][f][6][1][b][6][e][7][>][D][r][i][v][e][r][:][ ]" + bar_shown);
}

// From the main menu: renaming the active profile rewrites the menu's
// driver line; choosing another profile ends the main menu so that the
// career goes on once it has hidden, unless the career had already begun
// (then the game's scene starts at once, and the menu stays).
TEST_F(profile_select_test, a_choice_from_the_main_menu_updates_its_driver_line_and_continues_the_career)
{
    profiles().create_profile("Ann");
    profiles().create_profile("Bob");
    profiles().switch_profile(1);
    for (const bool career_begun : {false, true}) {
        SCOPED_TRACE(career_begun ? "career begun" : "new career");
        // The chosen profile's career, as the switch reads it.
        profiles().reload_career = [this, career_begun] {
            game_->job_manager->location.assign_cstr(career_begun ? "location.sample" : "");
        };
        main_menu_.move_assign(load_ui_script("menu", "main", 16, "/ui/main_menu.kul"));
        ASSERT_TRUE(main_menu_);
        manager_->adopt_hidden(main_menu_.get());
        auto* menu = dynamic_cast<main_menu_hdl_u*>(main_menu_->handler());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->profile_window);
        auto* screen = dynamic_cast<hdl*>(menu->profile_window->handler());
        ASSERT_NE(screen, nullptr);
        manager_->adopt_hidden(menu->profile_window.get());
        const auto frames = [&](float seconds) {
            for (float run = 0.0f; run < seconds; run += 0.01f) {
                menu->step(0.01f);
                screen->step(0.01f);
            }
        };
        menu->open();
        frames(0.5f);
        const auto* label = dynamic_cast<ui::text_common_u*>(main_menu_->find_view_by_id(1010, false));
        ASSERT_NE(label, nullptr);
        menu->on_event(main_menu_->find_view_by_id(main_menu_hdl_u::profiles_button, false), ui::UI_MSG_CLICKED,
                       nullptr);
        frames(0.5f);
        ASSERT_TRUE(ui::window_shown(menu->profile_window.get()));

        // The active profile renamed: the line follows, shown as typed.
        ui::window_u* window = menu->profile_window.get();
        auto* rows = dynamic_cast<ui::list_u*>(window->find_view_by_id(hdl::profile_list, false));
        screen->on_event(window->find_view_by_id(hdl::rename_button, false), ui::UI_MSG_CLICKED, nullptr);
        auto* name = dynamic_cast<ui::inputline_u*>(window->find_view_by_id(hdl::name_input, false));
        const std::string renamed = career_begun ? "Ann" : "Ann @@ui_ok@@ %1";
        name->set_text(renamed.c_str());
        screen->key_delay = 0.0f;
        ui::ui_key_message_t enter{28, 0};
        screen->on_event(nullptr, ui::UI_MSG_KEY_DOWN, &enter);
        EXPECT_STREQ(profiles().find_profile(1)->driver_name.c_str(), renamed.c_str());
        EXPECT_EQ(label->get_value(), driver_label_value(profiles()));
        string_dyn_t filled;
        ui::format_template_value(filled, label->get_value(), "%0");
        EXPECT_EQ(verbatim_characters(localize(filled.c_str())), "[D][r][i][v][e][r][:][ ]" + renamed);

        // Bob chosen.
        for (int32_t row = 0; row < rows->row_count(); ++row) {
            ui::list_item_t item;
            item.mask = ui::LIST_FIELD_VALUE;
            if (rows->get_item(row, item) && item.row.value == 2)
                rows->select_item(row, false);
        }
        screen->key_delay = 0.0f;
        screen->on_event(nullptr, ui::UI_MSG_KEY_DOWN, &enter);
        frames(1.0f);
        EXPECT_FALSE(ui::window_shown(window));
        EXPECT_EQ(profiles().active_profile_id, 2u);
        EXPECT_EQ(label->get_value(), std::string("@@ui_driver@@: <VERBATIM>Bob</VERBATIM>|ff61b6e7"));
        EXPECT_EQ(menu->continue_requested, !career_begun);
        EXPECT_EQ(ui::window_shown(main_menu_.get()), career_begun);
        profiles().switch_profile(1);
        main_menu_.reset();
        run_deferred_unit_destruction();
    }
}

// The shown copy reads back as the text for every character the localiser,
// the look's filling or the layout would otherwise take as theirs.
TEST(profile_shown_text, every_special_character_reads_back_as_typed)
{
    create_localizer();
    const translation_callback_t saved = set_translation_callback(test_translation);
    const char* const texts[] = {
        "", "plain", "@@ui_ok@@", "@", "a@@@b@", "100%1", "%0%%9", "a|b|", "<b>bold</b>", "</VERBATIM>x",
        "<VERBATIM>", "back\\slash\\r", "\"quoted\"", "$PROFILE$", "<img src=/x.mat>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string typed = text;
        EXPECT_EQ(verbatim_characters(localize(markup_shown_copy(typed).c_str())), typed);
        // As part 0 of a two-part look.
        std::string bar_shown = typed;
        for (char& c : bar_shown)
            if (c == '|')
                c = '\xA6';
        string_dyn_t filled;
        ui::format_template_value(filled, (template_part_shown_copy(typed) + "|X").c_str(), "%0%1");
        EXPECT_EQ(verbatim_characters(localize(filled.c_str())), bar_shown + "[X]");
    }
    set_translation_callback(saved);
    destroy_localizer();
}

}  // namespace
}  // namespace zarel
