/*
 * Drives console variables through their whole life: the fixture's add_cvar builds a record,
 * cvar_register enters it, and the tests then read, set, link, save and reload it. Commands go
 * through the immediate queue, so their effect can be checked on the next line, and messages are
 * checked in the text that captured_log returns. The callback that accepts changes notes them in
 * one static list, which SetUp empties before a test begins. Tests of saving compare the text of
 * cvar_config_text with the bytes found on disk.
 */
#include "system/cvar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system/console_fixture.h"
#include "system/log_capture.h"
#include "support/native_root.h"
#include "support/temp_folder.h"

namespace zarel {
namespace {

// The callbacks are plain functions with no state of their own, so what they see has to go into a
// list that lives outside them. The list outlasts a single test.
std::vector<std::string>& proposals()
{
    static std::vector<std::string> seen;
    return seen;
}

// Accepts by returning true. The text is copied into a std::string, so the list stays valid after
// the caller's buffer is gone.
bool record_proposal(cvar_t*, const char* text)
{
    proposals().push_back(text);
    return true;
}

// Returning false vetoes the change, and cvar_set_value then returns false as well.
bool refuse_change(cvar_t*, const char*) { return false; }

// Binary mode keeps the \r\n line ends as written, since the callers compare exact text. A file
// that cannot be opened gives an empty string.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class cvar_fixture : public console_fixture {
protected:
    void SetUp() override
    {
        console_fixture::SetUp();
        proposals().clear();
    }
};

TEST_F(cvar_fixture, preset_shadow_is_taken_over_by_registration)
{
    captured_log([] { post_command(command_queue_immediate, "uset snd_volume 1"); });
    // Setting a name nobody has registered creates a shadow record, which holds the text as both
    // its value and its default until a module claims the name.
    cvar_t* shadow = find_cvar("snd_volume");
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->shadow);
    EXPECT_STREQ(shadow->default_text, "1");
    EXPECT_STREQ(cvar_value_string(shadow), "1");
    // Shadow records are never saved.
    EXPECT_EQ(cvar_config_text(0), "# zarel3d variable config data\r\n\r\n");

    // After the type come the save flag, the save group, the callback and the read-only flag. Here
    // the variable is saved, in group 0.
    cvar_t& module = add_cvar("snd_volume", "0", CVAR_INT, 1, 0, record_proposal);
    cvar_register(&module, false);
    // The callback is offered the preset "1", not the module's own default "0". The module's
    // record then takes the shadow's place in the lookup, and being a saved variable it now
    // appears in the config text.
    EXPECT_EQ(proposals(), std::vector<std::string>({"1"}));
    EXPECT_EQ(find_cvar("snd_volume"), &module);
    EXPECT_EQ(cvar_get_int(&module), 1);
    EXPECT_EQ(cvar_config_text(0), "# zarel3d variable config data\r\n\r\nuset snd_volume \"1\"\r\n");

    // A read-only registration leaves a shadow record in place.
    captured_log([] { post_command(command_queue_immediate, "uset fixed 9"); });
    cvar_t& fixed = add_cvar("fixed", "2", CVAR_INT, 0, 0, nullptr, 1);
    cvar_register(&fixed, false);
    // A hash of 0 shows that the record was not entered. The preset 9 could not be applied to a
    // read-only variable, so the lookup still gives the shadow.
    EXPECT_EQ(fixed.hash, 0u);
    EXPECT_TRUE(find_cvar("fixed")->shadow);
}

TEST_F(cvar_fixture, same_name_from_two_modules_is_one_chained_value)
{
    cvar_t& first = add_cvar("r_gamma", "1.0", CVAR_FLOAT, 1, 0);
    cvar_t& second = add_cvar("r_gamma", "2.5", CVAR_FLOAT, 1, 0);
    cvar_register(&first, false);
    cvar_register(&second, false);
    EXPECT_EQ(find_cvar("r_gamma"), &first);
    EXPECT_EQ(first.chain_next, &second);
    // A read follows the chain to its end, so the first record answers with the 2.5 of the second
    // and not with its own 1.0.
    EXPECT_FLOAT_EQ(cvar_get_float(&first), 2.5f);

    EXPECT_TRUE(cvar_set_value(&first, "1.8"));
    // Setting through the head stores the text in both records, so either module reads 1.8. The
    // name is still written only once to the config text.
    EXPECT_STREQ(cvar_value_string(&first), "1.8");
    EXPECT_STREQ(cvar_value_string(&second), "1.8");
    EXPECT_STREQ(first.value_text, "1.8");
    EXPECT_EQ(cvar_config_text(0), "# zarel3d variable config data\r\n\r\nuset r_gamma \"1.8\"\r\n");

    // A refusal down the chain leaves every record as it was.
    second.callback = refuse_change;
    // The second record's veto has to be known before the first one stores anything, or the two
    // would hold different values.
    EXPECT_FALSE(cvar_set_value(&first, "3"));
    EXPECT_STREQ(first.value_text, "1.8");

    // The chained record was never in the list.
    std::string log = captured_log([&] { cvar_unregister(&second); });
    EXPECT_NE(log.find("[cvar] Ignoring attempt to unregister an unregistered cvar 'r_gamma'."), std::string::npos);
    cvar_unregister(&first);
    // Removing the head also cuts the back pointer of the chained record, which would otherwise
    // lead to a record no longer in the list. The name is then gone altogether: the second record
    // does not move up.
    EXPECT_EQ(second.chain_prev, nullptr);
    EXPECT_EQ(find_cvar("r_gamma"), nullptr);
}

TEST_F(cvar_fixture, a_linked_target_stands_for_the_variable_until_unlinked)
{
    cvar_t& own = add_cvar("m_speed", "1", CVAR_INT, 1, 0);
    cvar_t& target = add_cvar("i_speed", "7", CVAR_INT, 1, 0);
    cvar_t& other = add_cvar("j_speed", "9", CVAR_INT, 1, 0);
    cvar_register(&own, false);
    cvar_register(&target, false);
    cvar_register(&other, false);

    cvar_link(&own, &target);
    EXPECT_EQ(cvar_get_int(&own), 7);
    // The write passes through the link but is stored in the variable's own record too. That
    // matters once the link is removed below.
    EXPECT_TRUE(cvar_set_value(&own, "3"));
    EXPECT_EQ(cvar_get_int(&target), 3);

    // A new target replaces the old one, which no longer hangs on the record.
    cvar_link(&own, &other);
    EXPECT_EQ(target.chain_prev, nullptr);
    EXPECT_EQ(cvar_get_int(&own), 9);

    // Linking back into the record's own chain would never end a read.
    std::string log = captured_log([&] { cvar_link(&other, &own); });
    // own already leads to other, so a link from other to own would close the circle. The refusal
    // leaves other without a successor.
    EXPECT_NE(log.find("[cvar] Refusing to link 'j_speed' into a loop."), std::string::npos);
    EXPECT_EQ(other.chain_next, nullptr);

    cvar_link(&own, nullptr);
    EXPECT_EQ(other.chain_prev, nullptr);
    // own reads 3, neither its default 1 nor the 9 of the last target: the earlier set stored 3 in
    // it, and linking to other wrote nothing there.
    EXPECT_EQ(cvar_get_int(&own), 3);
    cvar_unregister(&other);
    cvar_unregister(&target);
    cvar_unregister(&own);
}

TEST_F(cvar_fixture, read_only_variable_keeps_its_default)
{
    cvar_t& info = add_cvar("sys_info", "linux x86-64", CVAR_STRING, 0, 0, nullptr, 1);
    cvar_register(&info, false);
    std::string log = captured_log([&] {
        EXPECT_FALSE(cvar_set_value(&info, "other"));
        // Both commands count as handled, even the one that tries to change the value. The refusal
        // is only told in the log.
        EXPECT_EQ(execute_command("sys_info", -1), command_done);
        EXPECT_EQ(execute_command("sys_info changed", -1), command_done);
    });
    EXPECT_STREQ(cvar_value_string(&info), "linux x86-64");
    EXPECT_TRUE(cvar_is_read_only(&info));
    EXPECT_NE(log.find("[cvar] sys_info is read only"), std::string::npos);
    EXPECT_NE(log.find("\"sys_info\" is:\"linux x86-64\"\r\n"), std::string::npos);
    // The default is left out for sys_info, whose value cannot differ from it. g_fps below,
    // changed from 0 to 1, prints both.
    EXPECT_EQ(log.find("default:"), std::string::npos);

    cvar_t& plain = add_cvar("g_fps", "0", CVAR_INT, 0, 0);
    cvar_register(&plain, false);
    cvar_set_value(&plain, "1");
    log = captured_log([] { EXPECT_TRUE(cvar_command("g_fps")); });
    EXPECT_NE(log.find("\"g_fps\" is:\"1\" default:\"0\""), std::string::npos);
    // False tells the caller that the line did not name a known variable. A blank line gives the
    // same answer.
    EXPECT_FALSE(cvar_command("no_such_variable 1"));
    EXPECT_FALSE(cvar_command("  "));
}

TEST_F(cvar_fixture, stores_limits_and_hashes_names)
{
    cvar_t& wide = add_cvar("wide", "", CVAR_STRING, 0, 0);
    cvar_register(&wide, false);
    std::string hundred(100, 'z');
    EXPECT_TRUE(cvar_set_value(&wide, hundred.c_str()));
    // Text that is too long is cut, not refused: the set returns true and the first 80 of the 100
    // characters remain.
    EXPECT_EQ(std::string(cvar_value_string(&wide)), hundred.substr(0, 80));
    EXPECT_EQ(wide.modified, 1);

    // Two bytes summing to zero as signed bytes.
    const char zero_sum[] = {'\x01', '\xff', 0};
    cvar_t& odd = add_cvar(zero_sum, "v", CVAR_STRING, 0, 0);
    cvar_register(&odd, false);
    // The bytes are 1 and -1, with the sum 0. An entered record must not carry 0, the hash of a
    // record that was never entered, so it gets 13385 instead.
    EXPECT_EQ(odd.hash, 13385u);
    EXPECT_EQ(find_cvar(zero_sum), &odd);
    // 2 and -2 also sum to 0, so this name meets the same hash. The lookup has to compare the
    // names as well, or it would return odd here.
    const char other_zero_sum[] = {'\x02', '\xfe', 0};
    EXPECT_EQ(find_cvar(other_zero_sum), nullptr);

    // A second registration of the same record changes nothing.
    std::string log = captured_log([&] { cvar_register(&odd, false); });
    // Registration has to recognise the record itself. Treated as one more record of the same
    // name, it would be chained to itself and a read would not end.
    EXPECT_EQ(odd.chain_next, nullptr);
    EXPECT_EQ(find_cvar(zero_sum), &odd);
    EXPECT_NE(log.find("for the second time."), std::string::npos);
}

TEST_F(cvar_fixture, config_text_lists_each_save_group)
{
    test::native_root_t root;
    cvar_t& a = add_cvar("cl_name", "driver", CVAR_STRING, 1, 1);
    cvar_t& b = add_cvar("r_width", "1024", CVAR_INT, 1, 0);
    cvar_t& c = add_cvar("r_temp", "5", CVAR_INT, 0, 0);
    cvar_t& d = add_cvar("cl_units", "metric", CVAR_STRING, 1, 1);
    for (cvar_t* r : {&a, &b, &c, &d})
        cvar_register(r, false);
    captured_log([] { post_command(command_queue_immediate, "uset preset 4"); });
    cvar_set_value(&d, "imperial");

    // r_temp is missing because its save flag is 0, and preset because it is only a shadow. The
    // two cl_ variables belong to group 1.
    EXPECT_EQ(cvar_config_text(0), "# zarel3d variable config data\r\n\r\nuset r_width \"1024\"\r\n");
    // cl_units was registered after cl_name and comes out before it, so the expected text depends
    // on the order of registration above.
    EXPECT_EQ(cvar_config_text(1),
              "# zarel3d variable config data\r\n\r\n"
              "uset cl_units \"imperial\"\r\n"
              "uset cl_name \"driver\"\r\n");

    test::temp_folder_t folder;
    std::string path = (folder / "config.cfg");
    save_cvars_to_file(path.c_str(), 1);
    // Saving a second time must replace the file. If it appended, the header and both lines would
    // appear twice.
    save_cvars_to_file(path.c_str(), 1);
    EXPECT_EQ(file_text(path), cvar_config_text(1));
    // write_cvars appends, unlike save_cvars_to_file, so the file now holds group 1 followed by
    // group 0, each part under its own header.
    write_cvars(path.c_str(), 0);
    EXPECT_EQ(file_text(path), cvar_config_text(1) + cvar_config_text(0));

    // A file stands where the folder would have to be.
    std::string bad = path + "/inside.cfg";
    std::string log = captured_log([&] { write_cvars(bad.c_str(), 0); });
    EXPECT_NE(log.find("[cvar] Unable to open cvar file '" + bad + "' for append."), std::string::npos);

    // Group 1 back to the defaults, the others untouched.
    cvar_set_value(&b, "800");
    reset_profile_cvars();
    EXPECT_STREQ(cvar_value_string(&d), "metric");
    EXPECT_STREQ(cvar_value_string(&b), "800");
}

TEST_F(cvar_fixture, values_with_quotes_backslashes_and_dollars_read_back)
{
    test::native_root_t root;
    // Texts that a command line could misread: quotes that end the argument early, a final
    // backslash that swallows the closing quote, a semicolon that looks like the end of a command,
    // and dollar signs that ask for a variable's value.
    const char* values[] = {
        "say \"hi\"", "C:\\games\\trovik\\", "$HOME and ${x} $", "'single' quotes", "\\\"", "", "tab\there",
        "semi;colon {braces}",
    };
    std::vector<cvar_t*> records;
    for (size_t i = 0; i < std::size(values); ++i) {
        records.push_back(&add_cvar(("v" + std::to_string(i)).c_str(), "", CVAR_STRING, 1, 0));
        cvar_register(records.back(), false);
        ASSERT_TRUE(cvar_set_value(records.back(), values[i]));
    }
    // Gives ${x} something to expand to. If the saved text were substituted while being read back,
    // "substituted" would show up in the third value.
    cvar_t& x = add_cvar("x", "substituted", CVAR_STRING, 0, 0);
    cvar_register(&x, false);

    test::temp_folder_t folder;
    std::string path = (folder / "config.cfg");
    save_cvars_to_file(path.c_str(), 0);
    // Overwrites the values after saving, so a match below can only come from the executed file.
    for (cvar_t* r : records)
        cvar_set_value(r, "changed");
    std::string log = captured_log([&] { post_command(command_queue_immediate, ("exec " + path).c_str()); });
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_STREQ(cvar_value_string(records[i]), values[i]) << i;

    // Files written without escapes still read as before.
    std::string old_form = (folder / "old.cfg");
    std::FILE* file = std::fopen(old_form.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("# zarel3d variable config data\r\n\r\nuset v0 \"plain value\"\r\nuset v1 \"1\"\r\n", file);
    std::fclose(file);
    captured_log([&] { post_command(command_queue_immediate, ("exec " + old_form).c_str()); });
    EXPECT_STREQ(cvar_value_string(records[0]), "plain value");
    EXPECT_STREQ(cvar_value_string(records[1]), "1");
}

TEST(parse_video_mode, reads_the_words_it_finds_and_keeps_defaults)
{
    struct case_t {
        const char* mode;
        const char* multisample;
        uint32_t width, height, bits, refresh, samples;
    };
    // Words are width, height, bits and refresh rate, separated by x. "1024x768" leaves 16 bits
    // and 60 Hz at their defaults, a fifth word such as 99 is ignored, and the doubled x in
    // "1280xx720" does not use up the height. The sample count also takes a hexadecimal form:
    // "0x2" gives 2.
    const case_t cases[] = {
        {"1024x768", nullptr, 1024, 768, 16, 60, 0},
        {"1920x1080x32x75", "4", 1920, 1080, 32, 75, 4},
        {"", "0x2", 640, 480, 16, 60, 2},
        {"800x600x32x60x99", "", 800, 600, 32, 60, 0},
        {"1280xx720", nullptr, 1280, 720, 16, 60, 0},
    };
    for (const case_t& c : cases) {
        display_mode_t mode;
        parse_video_mode("gl", mode, c.mode, true, c.multisample);
        EXPECT_STREQ(mode.device_name, "gl");
        EXPECT_EQ(mode.full_screen, 1);
        EXPECT_EQ(mode.width, c.width) << c.mode;
        EXPECT_EQ(mode.height, c.height) << c.mode;
        EXPECT_EQ(mode.bits_per_pixel, c.bits) << c.mode;
        EXPECT_EQ(mode.refresh_rate, c.refresh) << c.mode;
        EXPECT_EQ(mode.multisample, c.samples) << c.mode;
    }
}

}  // namespace
}  // namespace zarel
