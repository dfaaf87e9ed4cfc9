#include "input/input_triggers.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/input_test_support.h"
#include "system/log.h"

namespace zarel {
namespace {

class input_triggers_test : public test::input_fixture {};

TEST_F(input_triggers_test, the_table_has_its_rows_names_and_labels_in_place_before_any_code_runs)
{
    struct row_t {
        uint32_t index;
        const char* name;
        const char* label;
    } rows[] = {
        {0, "reserved", "Reserved"},
        {41, "grave", "`"},
        {69, "pause", "@@i_pause@@"},
        {84, "prtscr", "@@i_prtscr@@"},
        {85, "x55", "@@i_usrkey@@ 55"},
        {156, "numenter", "@@i_numpd@@ @@i_enter@@"},
        {183, "xb7", "@@i_usrkey@@ b7"},
        {197, "numlock", "@@i_numlck@@"},
        {255, "xff", "@@i_usrkey@@ ff"},
        {256, "cursorx", "Cursor X"},
        {271, "mousewheeldown", "@@i_mwdown@@"},
        {272, "", ""},
        {292, "js_b13", "@@i_joy@@ 13"},
        {293, "js_left", "@@i_jleft@@"},
        {299, "", ""},
        {316, "js2_down", "@@i_jdown@@ (2)"},
        {322, "", ""},
        {332, "js10", "@@i_joyst@@10"},
    };
    for (const row_t& row : rows) {
        const input_trigger_t& trigger = input_trigger(row.index);
        EXPECT_EQ(trigger.index, row.index);
        EXPECT_STREQ(trigger.name, row.name) << row.index;
        EXPECT_STREQ(trigger.label, row.label) << row.index;
    }
    uint32_t named = 0;
    for (uint32_t i = 0; i < input_trigger_count; ++i)
        named += input_trigger(i).name[0] ? 1 : 0;
    EXPECT_EQ(named, 333u - 17u);
    EXPECT_EQ(test::trigger_named("js4").joystick.hat, -1);
}

TEST_F(input_triggers_test, the_compiled_impulse_list_names_102_impulses)
{
    uint32_t named = 0;
    for (uint32_t i = 0; i < input_impulse_count; ++i)
        named += input_impulse(i).name[0] ? 1 : 0;
    EXPECT_EQ(named, 102u);
    struct entry_t {
        uint32_t number;
        const char* name;
    } entries[] = {{50, "edit_new"}, {83, "edit_grow_sel"}, {91, "teleport"}, {100, "forward"},
                   {164, "4wayflasher"}, {174, "npage4"}};
    for (const entry_t& e : entries)
        EXPECT_STREQ(input_impulse(e.number).name, e.name);
    EXPECT_STREQ(input_impulse(84).name, "");
}

TEST_F(input_triggers_test, look_ups_ignore_case_and_walk_the_table_in_order)
{
    EXPECT_EQ(input_find_trigger_by_name("LShift"), &input_trigger(42));
    EXPECT_EQ(input_find_trigger_by_name(nullptr), nullptr);
    EXPECT_EQ(input_find_trigger_by_name(""), nullptr);  // empty rows are never matched
    EXPECT_EQ(input_find_impulse("FORWARD"), &input_impulse(100));
    EXPECT_EQ(input_find_impulse(""), nullptr);
    // Rows that share a first letter, in either case, are told apart by the
    // rest of the name; a name's prefix or extension matches nothing.
    EXPECT_EQ(input_find_trigger_by_name("lSHIFT"), &input_trigger(42));
    EXPECT_EQ(input_find_trigger_by_name("LShiftX"), nullptr);
    EXPECT_EQ(input_find_trigger_by_name("LShif"), nullptr);
    EXPECT_EQ(input_find_trigger_by_name("JS2_DOWN"), &input_trigger(316));
    EXPECT_EQ(input_find_impulse("Forwar"), nullptr);
    EXPECT_EQ(input_find_impulse("4WAYFLASHER"), &input_impulse(164));
    // Of two impulses of one name, the first in the table, whatever the case.
    input_set_impulse_name(&input_impulse(84), "fORWARD");
    EXPECT_EQ(input_find_impulse("Forward"), &input_impulse(84));
    input_set_impulse_name(&input_impulse(84), nullptr);
    EXPECT_EQ(input_find_impulse("Forward"), &input_impulse(100));

    input_impulse_t* forward = input_find_impulse("forward");
    input_trigger(200).impulse = forward;
    input_trigger(17).impulse = forward;
    EXPECT_EQ(input_find_trigger(nullptr, forward), &input_trigger(17));
    EXPECT_EQ(input_find_trigger(&input_trigger(17), forward), &input_trigger(200));
    EXPECT_EQ(input_find_trigger(&input_trigger(200), forward), nullptr);

    input_set_trigger_command("Screenshot", &input_trigger(68), true, 1);
    input_set_trigger_command("screenshot", &input_trigger(88), false, 0);
    EXPECT_EQ(input_find_trigger_by_command(nullptr, "SCREENSHOT"), &input_trigger(68));
    EXPECT_EQ(input_find_trigger_by_command(&input_trigger(68), "screenshot"), &input_trigger(88));
    EXPECT_EQ(input_find_trigger_by_command(nullptr, ""), nullptr);
}

// Every name of both tables, in either case, finds what a plain walk over
// the table finds; a renamed impulse is found by its new name only.
TEST_F(input_triggers_test, look_ups_by_name_answer_as_a_walk_over_the_table_does)
{
    const auto folded = [](const char* name, int (*fold)(int)) {
        std::string out(name);
        for (char& c : out)
            c = char(fold(static_cast<unsigned char>(c)));
        return out;
    };
    const auto first_trigger = [](const char* name) -> input_trigger_t* {
        for (uint32_t i = 0; i < input_trigger_count; ++i)
            if (input_trigger(i).name[0] && strcasecmp(input_trigger(i).name, name) == 0)
                return &input_trigger(i);
        return nullptr;
    };
    const auto first_impulse = [](const char* name) -> input_impulse_t* {
        for (uint32_t i = 0; i < input_impulse_count; ++i)
            if (input_impulse(i).name[0] && strcasecmp(input_impulse(i).name, name) == 0)
                return &input_impulse(i);
        return nullptr;
    };
    // Two impulses share a name, and one has letters outside ASCII.
    input_set_impulse_name(&input_impulse(84), "HORN");
    input_set_impulse_name(&input_impulse(85), "z\xc3\xa9ro");
    for (uint32_t i = 0; i < input_trigger_count; ++i) {
        const char* name = input_trigger(i).name;
        if (!name[0])
            continue;
        for (const std::string& asked : {folded(name, ::toupper), folded(name, ::tolower)})
            EXPECT_EQ(input_find_trigger_by_name(asked.c_str()), first_trigger(name)) << asked;
    }
    for (uint32_t i = 0; i < input_impulse_count; ++i) {
        const char* name = input_impulse(i).name;
        if (!name[0])
            continue;
        for (const std::string& asked : {folded(name, ::toupper), folded(name, ::tolower)})
            EXPECT_EQ(input_find_impulse(asked.c_str()), first_impulse(name)) << asked;
    }
    EXPECT_EQ(input_find_impulse("z\xc3\xa9ro"), &input_impulse(85));

    run("imp_alias 100 ahead");
    EXPECT_EQ(input_find_impulse("Ahead"), &input_impulse(100));
    EXPECT_EQ(input_find_impulse("forward"), nullptr);
    input_load_impulse_names();
    EXPECT_EQ(input_find_impulse("forward"), &input_impulse(100));
    EXPECT_EQ(input_find_impulse("ahead"), nullptr);
}

TEST_F(input_triggers_test, binding_commands_change_the_row_or_say_why_not)
{
    struct case_t {
        const char* line;
        const char* message;  // null: none
        int level;
    } cases[] = {
        {"bind_imp W forward", nullptr, 0},
        {"bind_imp w nosuch", "bind_imp: Unknown impulse 'nosuch'", LOG_ERROR},
        {"bind_imp nosuch forward", "bind_imp: Unknown trigger 'nosuch'", LOG_ERROR},
        {"bind_imp w", "bind_imp: Bad args. Usage: bind_imp trigger_name impulse_name", LOG_ERROR},
        {"unbind_imp", "unbind_imp: Bad args. Usage: unbind_imp trigger_name", LOG_ERROR},
        {"unbind_imp nosuch", "unbind_imp: Unknown trigger 'nosuch'", LOG_ERROR},
        {"bind_cmd f10", "bind_cmd: Bad args. Usage: bind_cmd trigger_name command [privileged]", LOG_ERROR},
        {"bind_cmd nosuch x", "bind_cmd: Unknown trigger 'nosuch'", LOG_ERROR},
        {"unbind_cmd", "unbind_cmd: Bad args. Usage: unbind_cmd trigger_name", LOG_ERROR},
        {"unbind_cmd nosuch", "unbind_cmd: Unknown trigger 'nosuch'", LOG_ERROR},
        {"imp_alias 175", "imp_alias: Bad args. Usage: imp_alias number name", LOG_ERROR},
        {"imp_alias 255 x", "imp_alias: Unknown impulse", LOG_ERROR},
        {"imp_alias 0x100 x", "imp_alias: Unknown impulse", LOG_ERROR},
        {"imp_alias 175 vo_1", "imp_alias: Detected an attempt to rename impulse '' to 'vo_1'", LOG_WARNING},
        {"imp_alias 100 Forward", nullptr, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.line);
        log_.messages.clear();
        run(c.line);
        // The console echoes the line itself; only warnings and errors count.
        std::vector<std::string> reports;
        for (const auto& [text, level] : log_.messages)
            if (level == LOG_WARNING || level == LOG_ERROR)
                reports.push_back(text);
        if (c.message) {
            EXPECT_TRUE(log_.has(c.message, c.level));
            EXPECT_EQ(reports.size(), 1u);
        } else {
            EXPECT_TRUE(reports.empty()) << reports[0];
        }
    }
    // Only the successful lines changed anything.
    EXPECT_EQ(test::trigger_named("w").impulse, &input_impulse(100));
    EXPECT_STREQ(test::trigger_named("f10").command.c_str(), "");
    EXPECT_STREQ(input_impulse(175).name, "vo_1");
    EXPECT_STREQ(input_impulse(100).name, "Forward");
}

TEST_F(input_triggers_test, bind_cmd_reads_the_privileged_flag_as_an_integer)
{
    struct case_t {
        const char* line;
        bool privileged;
    } cases[] = {
        {"bind_cmd f10 screenshot 1", true},
        {"bind_cmd f10 screenshot", false},
        {"bind_cmd f10 screenshot 0x10", true},
        {"bind_cmd f10 screenshot 0", false},
    };
    for (const case_t& c : cases) {
        input_trigger_t& f10 = test::trigger_named("f10");
        f10.binding_id = 7;
        run(c.line);
        EXPECT_STREQ(f10.command.c_str(), "screenshot") << c.line;
        EXPECT_EQ(f10.privileged, c.privileged) << c.line;
        EXPECT_EQ(f10.binding_id, 0) << c.line;
    }
}

TEST_F(input_triggers_test, each_binding_keeps_its_own_command_text)
{
    run("bind_cmd f9 \"echo same\" 1");
    run("bind_cmd f11 \"echo same\"");
    run("unbind_cmd f9");
    EXPECT_STREQ(test::trigger_named("f9").command.c_str(), "");
    EXPECT_FALSE(test::trigger_named("f9").privileged);
    EXPECT_STREQ(test::trigger_named("f11").command.c_str(), "echo same");

    run("bind_imp f11 horn");
    test::trigger_named("f11").binding_id = 2;
    run("unbind_imp f11");
    EXPECT_EQ(test::trigger_named("f11").impulse, nullptr);
    EXPECT_EQ(test::trigger_named("f11").binding_id, 0);
}

TEST_F(input_triggers_test, an_impulse_name_is_cut_to_15_characters)
{
    run("imp_alias 200 abcdefghijklmnopqrst");
    EXPECT_STREQ(input_impulse(200).name, "abcdefghijklmno");
    input_set_impulse_name(&input_impulse(200), nullptr);
    EXPECT_STREQ(input_impulse(200).name, "");
}

}  // namespace
}  // namespace zarel
