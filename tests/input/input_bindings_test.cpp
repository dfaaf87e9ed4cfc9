/*
 * Checks how sets of bindings are applied to the trigger table, combined, reset and saved.
 * input_restore_bindings brings a system set and an optional user set into the table, and the
 * tests read the outcome back through named triggers and impulses. The other way takes two steps:
 * input_save_bindings puts the table into game_bindings_document, and input_bindings_shutdown
 * writes that document to the controls file. input_bindings_init must come before the built-in
 * sets or that document are used, and it reads the file, so a test puts its files and path in
 * place first.
 */
#include "input/input_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "support/input_test_support.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {
namespace {

using test::impulse_named;
using test::key_event;
using test::trigger_named;

// The key code that frame() events use for the trigger named "w".
constexpr uint32_t key_w = 17;

// The binding files live in a temporary folder mounted as the root.
class input_bindings_test : public test::input_fixture {
protected:
    // Mounts the temporary folder but does not call input_bindings_init, because several tests
    // have to write a controls file or choose a path before it is read.
    void SetUp() override
    {
        input_fixture::SetUp();
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
    }
    void TearDown() override
    {
        // Comes first because it may still write the controls file and needs the mounted folder
        // for that.
        input_bindings_shutdown();
        input_set_game_bindings_path(nullptr);
        // The file system lets go of the device before the device is destroyed.
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        input_fixture::TearDown();
    }

    // A set parsed from text, as the built-in ones are.
    def_document_t* parse(const char* text)
    {
        // The fixture owns each parsed set until the test ends, so the returned pointer stays
        // valid however many more are parsed; growing the vector moves only the owning pointers.
        documents_.push_back(std::make_unique<def_document_t>(false));
        // A function that returns a value cannot use ASSERT, so text that does not parse fails the
        // test here but lets it run on.
        EXPECT_TRUE(documents_.back()->parse_buffer(std::strlen(text), text, "", "(mem buffer)")) << text;
        return documents_.back().get();
    }

    // Asked for anew at each use, since the set is null once the bindings are shut down.
    static const def_document_t* game_set() { return input_binding_set(INPUT_BINDINGS_GAME); }

    // Counts over the whole table, so a binding left behind or added by mistake shows up even on a
    // trigger that no test names.
    static uint32_t bound_impulses()
    {
        uint32_t count = 0;
        for (uint32_t i = 0; i < input_trigger_count; ++i)
            count += input_trigger(i).impulse ? 1 : 0;
        return count;
    }

    static uint32_t bound_commands()
    {
        uint32_t count = 0;
        // A trigger without a command holds an empty text, not a null one.
        for (uint32_t i = 0; i < input_trigger_count; ++i)
            count += input_trigger(i).command.c_str()[0] ? 1 : 0;
        return count;
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::vector<std::unique_ptr<def_document_t>> documents_;
};

TEST_F(input_bindings_test, every_built_in_set_applies_whole)
{
    input_bindings_init();
    // The voice-over set's impulses exist once the game has named them.
    for (uint32_t i = 0; i < 7; ++i)
        run(("imp_alias " + std::to_string(175 + i) + " vo_" + std::to_string(i + 1)).c_str());
    // The loop names impulses 175 to 181 vo_1 to vo_7. With this one they make the eight that the
    // voice-over row expects.
    run("imp_alias 182 vo_close");
    // The counts are those of the whole table after the restore, not only of what the set
    // declares.
    struct case_t {
        input_binding_set_t set;
        uint32_t impulses;
        uint32_t commands;
    } cases[] = {
        {INPUT_BINDINGS_GAME, 63, 3},
        {INPUT_BINDINGS_EDITOR_TOP, 49, 1},
        {INPUT_BINDINGS_EDITOR_FREE, 19, 1},
        {INPUT_BINDINGS_VOICE_OVER, 8, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(int(c.set));
        log_.messages.clear();
        // The sets follow one another without a reset between them, so the counts also show that
        // the previous set's bindings are gone: 63 impulses drop to 49, not to a mix of both.
        EXPECT_TRUE(input_restore_bindings(input_binding_set(c.set), nullptr));
        // The text after << is evaluated only when the check fails, and then there is a first
        // message to show.
        EXPECT_TRUE(log_.messages.empty()) << log_.messages[0].first;
        EXPECT_EQ(bound_impulses(), c.impulses);
        EXPECT_EQ(bound_commands(), c.commands);
    }

    // The loop ended with the voice-over set, so the game set is applied again before its single
    // bindings are looked at.
    ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
    EXPECT_EQ(trigger_named("f5").impulse, &impulse_named("npage1"));
    EXPECT_EQ(trigger_named("w").binding_id, 2);
    EXPECT_EQ(trigger_named("mouseup").impulse, &impulse_named("mlookdown"));
    EXPECT_EQ(trigger_named("mouseup").binding_id, 0);
    const input_trigger_t& grave = trigger_named("grave");
    EXPECT_STREQ(grave.command.c_str(), "ui t console:system_02");
    EXPECT_TRUE(grave.privileged);
    const input_trigger_t& f10 = trigger_named("f10");
    EXPECT_STREQ(f10.command.c_str(), "screenshot");
    EXPECT_EQ(f10.binding_id, 1);
    EXPECT_TRUE(trigger_named("pause").privileged);
}

TEST_F(input_bindings_test, restoring_the_bound_set_again_keeps_a_held_key_down_without_a_new_press)
{
    input_bindings_init();
    ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
    frame({key_event(true, key_w)});
    ASSERT_TRUE(impulse_named("forward").pressed);

    // The binding of w is the same as before, so the restore leaves the trigger and its held state
    // alone.
    ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
    const input_trigger_t& w = trigger_named("w");
    EXPECT_TRUE(w.down);
    EXPECT_TRUE(w.active);
    EXPECT_FALSE(w.suppressed);
    // A frame without events: the held key still gives 1, but no second press is reported.
    frame();
    EXPECT_FLOAT_EQ(impulse_named("forward").value, 1.0f);
    EXPECT_FALSE(impulse_named("forward").pressed);
}

TEST_F(input_bindings_test, a_changed_binding_of_a_held_key_waits_for_its_release)
{
    input_bindings_init();
    ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
    frame({key_event(true, key_w)});
    // The id equals the one the game set gives w, so the impulse is the only difference and is
    // enough to count as a change.
    const def_document_t* user = parse("def commands { }\ndef impulses { def w { impulse:\"backward\" id:\"2\" } }\n");
    ASSERT_TRUE(input_restore_bindings(game_set(), user));
    EXPECT_EQ(trigger_named("w").impulse, &impulse_named("backward"));
    // The key is still physically down. Without the suppression, backward would start at once from
    // a press that was meant for forward.
    EXPECT_TRUE(trigger_named("w").suppressed);
    frame();
    EXPECT_FLOAT_EQ(impulse_named("backward").value, 0.0f);
    // The release ends the suppression; the press in the next frame is then an ordinary new one.
    frame({key_event(false, key_w)});
    frame({key_event(true, key_w)});
    EXPECT_FLOAT_EQ(impulse_named("backward").value, 1.0f);
    EXPECT_TRUE(impulse_named("backward").pressed);
}

TEST_F(input_bindings_test, the_user_set_overrides_the_system_set_unless_it_names_anything_unknown)
{
    input_bindings_init();
    // Each user set is laid over the game set. One unknown name drops the whole user set, so w
    // stays on forward even where its own line is good and comes first. The first row writes "W"
    // to show that names match in any case.
    struct case_t {
        const char* name;
        const char* user_text;
        const char* forward_or_backward;  // what w is bound to afterwards
        const char* warning;              // null: none
    } cases[] = {
        {"override", "def commands { }\ndef impulses { def W { impulse:\"backward\" } }\n", "backward", nullptr},
        {"unknown trigger",
         "def commands { }\ndef impulses {\n def w { impulse:\"backward\" }\n def nosuch { impulse:\"horn\" }\n }\n",
         "forward", "[inp] Unknown trigger name 'nosuch'"},
        {"unknown impulse", "def commands { }\ndef impulses { def w { impulse:\"backward\" } def k { impulse:\"zzz\" } }\n",
         "forward", "[inp] Unknown impulse name 'zzz'"},
        {"unknown command trigger",
         "def commands { def nosuch { command:\"quit\" } }\ndef impulses { def w { impulse:\"backward\" } }\n",
         "forward", "[inp] Unknown trigger name 'nosuch'"},
        {"no impulses object", "def commands { }\n", "forward", nullptr},
        {"a child without impulse is skipped",
         "def commands { }\ndef impulses { def w { impulse:\"backward\" } def k { id:\"3\" } }\n", "backward",
         nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        log_.messages.clear();
        // Returns true in the rejected cases as well: a bad user set costs only itself, and the
        // system set is still applied.
        EXPECT_TRUE(input_restore_bindings(game_set(), parse(c.user_text)));
        EXPECT_EQ(trigger_named("w").impulse, &impulse_named(c.forward_or_backward));
        // The game set leaves k unbound, and no row may change that, neither the one with an
        // unknown impulse nor the one with only an id.
        EXPECT_EQ(trigger_named("k").impulse, nullptr);
        if (c.warning) {
            EXPECT_TRUE(log_.has(c.warning, LOG_WARNING));
        }
        // An override replaces the binding of w and adds none, so the total stays that of the game
        // set.
        EXPECT_EQ(bound_impulses(), 63u);
    }
}

TEST_F(input_bindings_test, the_controls_reset_removes_every_binding_the_game_set_does_not_declare)
{
    input_bindings_init();
    ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
    // The game set declares neither k nor j, so these two must disappear, while w must go back to
    // its declared impulse.
    run("bind_imp k horn");
    run("bind_cmd j \"echo j\"");
    run("bind_imp w backward");
    // Holds k down, as the next check confirms, so that the restore has some held state to clear.
    frame({key_event(true, 37)});
    ASSERT_TRUE(trigger_named("k").down);

    ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
    EXPECT_EQ(trigger_named("k").impulse, nullptr);
    // Removing a binding clears the trigger's press state as well, unlike an unchanged binding,
    // which keeps it.
    EXPECT_FALSE(trigger_named("k").down);
    EXPECT_EQ(trigger_named("k").press_frame, 0u);
    EXPECT_STREQ(trigger_named("j").command.c_str(), "");
    EXPECT_EQ(trigger_named("w").impulse, &impulse_named("forward"));
    EXPECT_EQ(bound_impulses(), 63u);
    EXPECT_EQ(bound_commands(), 3u);
}

TEST_F(input_bindings_test, a_broken_system_set_changes_nothing)
{
    // A binding made beforehand, to show that a refused set does not clear the table either.
    run("bind_imp k horn");
    // Both objects are required in a system set, while a user set may lack its impulses. The last
    // row has a good w before the unknown name; since w stays unbound, the set is checked in full
    // before anything is written.
    struct case_t {
        const char* name;
        const char* text;
    } cases[] = {
        {"no impulses", "def commands { def f10 { command:\"screenshot\" } }\n"},
        {"no commands", "def impulses { def w { impulse:\"forward\" } }\n"},
        {"unknown trigger", "def commands { }\ndef impulses { def w { impulse:\"forward\" } def nosuch { impulse:\"horn\" } }\n"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        log_.messages.clear();
        EXPECT_FALSE(input_restore_bindings(parse(c.text), nullptr));
        EXPECT_TRUE(log_.has("[inp] Malformed system trigger bindings compiled in the application!", LOG_ERROR));
        EXPECT_EQ(trigger_named("k").impulse, &impulse_named("horn"));
        EXPECT_EQ(trigger_named("w").impulse, nullptr);
        EXPECT_STREQ(trigger_named("f10").command.c_str(), "");
    }
}

TEST_F(input_bindings_test, a_command_child_without_text_removes_the_command)
{
    input_bindings_init();
    ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
    // An empty command and a missing one both remove what the system set bound. An impulse child
    // without its impulse is different: it is skipped.
    for (const char* text : {"def commands { def f10 { command:\"\" } }\ndef impulses { }\n",
                             "def commands { def f10 { privileged:1 } }\ndef impulses { }\n"}) {
        // Brings the screenshot command back, which the previous text removed.
        ASSERT_TRUE(input_restore_bindings(game_set(), nullptr));
        ASSERT_STREQ(trigger_named("f10").command.c_str(), "screenshot");
        EXPECT_TRUE(input_restore_bindings(game_set(), parse(text))) << text;
        EXPECT_STREQ(trigger_named("f10").command.c_str(), "") << text;
    }
}

TEST_F(input_bindings_test, ids_and_privileged_flags_read_from_their_texts)
{
    // Ids follow the C prefixes: "0x10" is 16 and "010" is octal, so 8. A missing id is 0. The
    // flag is true for "1" and for "true" in any case; other words such as "yes" count as false.
    struct case_t {
        const char* keys;
        int32_t id;
        bool privileged;
    } cases[] = {
        {"command:\"x\" id:\"0x10\" privileged:\"TRUE\"", 16, true},
        {"command:\"x\" id:\"010\" privileged:\"1\"", 8, true},
        {"command:\"x\" privileged:\"false\"", 0, false},
        {"command:\"x\"", 0, false},
        {"command:\"x\" privileged:\"yes\"", 0, false},
    };
    for (const case_t& c : cases) {
        // A restore leaves a binding declared as it is alone, id and all.
        input_reset_triggers();
        const std::string text = std::string("def commands { def k { ") + c.keys + " } }\ndef impulses { }\n";
        ASSERT_TRUE(input_restore_bindings(parse(text.c_str()), nullptr)) << text;
        EXPECT_EQ(trigger_named("k").binding_id, c.id) << c.keys;
        EXPECT_EQ(trigger_named("k").privileged, c.privileged) << c.keys;
    }
}

// The file's exact form: sorted objects, children and keys, TABs, CR LF,
// "id" only when not 0 and "privileged" only when true.
TEST_F(input_bindings_test, the_saved_file_has_its_exact_form_and_reads_back)
{
    input_bindings_init();
    // Bound in the order w, a, js_b1 on purpose; the file must list them as a, js_b1, w.
    run("bind_imp w forward");
    run("bind_imp a left");
    run("bind_imp js_b1 horn");
    input_set_trigger_command("screenshot", &trigger_named("f10"), true, 1);
    trigger_named("a").binding_id = 2;
    // Only the document changes here. The file is written by the shutdown on the next line.
    ASSERT_TRUE(input_save_bindings());
    input_bindings_shutdown();

    const std::string expected =
        "def commands {\r\n"
        "\tdef f10 {\r\n"
        "\t\tcommand:\"screenshot\"\r\n"
        "\t\tid:\"1\"\r\n"
        "\t\tprivileged:\"true\"\r\n"
        "\t}\r\n"
        "}\r\n"
        "def impulses {\r\n"
        "\tdef a {\r\n"
        "\t\tid:\"2\"\r\n"
        "\t\timpulse:\"left\"\r\n"
        "\t}\r\n"
        "\tdef js_b1 {\r\n"
        "\t\timpulse:\"horn\"\r\n"
        "\t}\r\n"
        "\tdef w {\r\n"
        "\t\timpulse:\"forward\"\r\n"
        "\t}\r\n"
        "}\r\n";
    EXPECT_EQ(test::read_text_file(folder_ / "home/controls.def"), expected);

    // Empties the table, so that what is found below can only have come from the file.
    input_reset_triggers();
    input_bindings_init();
    // With no system set the user set is applied alone, which is why exactly three impulses are
    // bound at the end.
    ASSERT_TRUE(input_restore_bindings(nullptr, game_bindings_document));
    EXPECT_EQ(trigger_named("a").impulse, &impulse_named("left"));
    EXPECT_EQ(trigger_named("a").binding_id, 2);
    EXPECT_EQ(trigger_named("js_b1").impulse, &impulse_named("horn"));
    EXPECT_STREQ(trigger_named("f10").command.c_str(), "screenshot");
    EXPECT_TRUE(trigger_named("f10").privileged);
    EXPECT_EQ(bound_impulses(), 3u);
}

TEST_F(input_bindings_test, the_game_bindings_path_falls_back_to_the_home_file)
{
    folder_.put("home/controls.def", "def commands { def grave { command:\"toggle\" privileged:1 } }\r\n");
    // The brace is never closed, so this file exists but does not parse.
    folder_.put("profiles/p/controls.def", "def broken {");
    // Has to be set before the init, which reads the file.
    input_set_game_bindings_path("/profiles/p/controls.def");
    input_bindings_init();
    EXPECT_TRUE(log_.has("[inp] Can not read game bindings '/profiles/p/controls.def'. Will fall back to the "
                         "default location '/home/controls.def'.",
                         LOG_ERROR));
    // The path goes from object to child with a dot, and its capitals still match the lower-case
    // names in the file.
    const def_object_t* grave = game_bindings_document->find_object("Commands.Grave");
    ASSERT_NE(grave, nullptr);
    EXPECT_TRUE(grave->get_privileged());
}

TEST_F(input_bindings_test, an_unreadable_home_file_leaves_the_user_set_empty)
{
    folder_.put("home/controls.def", "def commands {");
    input_bindings_init();
    EXPECT_TRUE(log_.has("[inp] Can not read game bindings '/home/controls.def'", LOG_ERROR));
    // The document exists all the same, only without objects, so it can be used without a null
    // check.
    EXPECT_EQ(game_bindings_document->object_count(), 0u);
}

// A file the start could not read holds the player's bindings all the same:
// the end leaves it byte for byte, whichever path it was read from, until
// the table is written into the document.
TEST_F(input_bindings_test, a_file_that_could_not_be_read_is_not_saved_over)
{
    const std::string readable = "def commands {\r\n}\r\ndef impulses {\r\n}\r\n";
    // The first text leaves braces open, the second has one too many, and the third is a broken
    // game file beside a readable home file.
    struct case_t {
        const char* game_path;
        const char* file;  // the one the end would write
        const char* text;
        const char* other_text;  // of the home file, when a game path is set
    } cases[] = {
        {nullptr, "home/controls.def", "def impulses { def w { impulse:\"left\" }\r\ndef commands {\r\n", nullptr},
        {nullptr, "home/controls.def", "def commands { }\r\n}\r\ndef impulses { }\r\n", nullptr},
        {"/profiles/p/controls.def", "profiles/p/controls.def", "def broken {", readable.c_str()},
    };
    for (const case_t& c : cases) {
        folder_.put(c.file, c.text);
        if (c.other_text)
            folder_.put("home/controls.def", c.other_text);
        // A null path selects the home file again.
        input_set_game_bindings_path(c.game_path);
        input_bindings_init();
        // Nothing was saved in between, so the document does not hold the player's bindings and
        // must not replace the file.
        input_bindings_shutdown();
        EXPECT_EQ(test::read_text_file(folder_ / c.file), c.text);
        EXPECT_TRUE(log_.has(std::string("[inp] '") + (c.game_path ? c.game_path : "/home/controls.def") +
                                 "' could not be read at start-up, so it is left as it is.",
                             LOG_WARNING))
            << c.text;

        // The second round reads the same broken file. This time input_save_bindings fills the
        // document from the table, and that lifts the protection.
        input_bindings_init();
        run("bind_imp w forward");
        ASSERT_TRUE(input_save_bindings());
        input_bindings_shutdown();
        EXPECT_NE(test::read_text_file(folder_ / c.file).find("impulse:\"forward\""), std::string::npos) << c.text;
        // The home file was read as a fallback, but the save goes to the chosen game path, so the
        // home file must be unchanged.
        if (c.other_text) {
            EXPECT_EQ(test::read_text_file(folder_ / "home/controls.def"), c.other_text);
        }
        std::filesystem::remove(folder_ / c.file);
    }
}

// The old bindings stay when the new ones cannot be written, and the log
// says so.
TEST_F(input_bindings_test, a_failed_save_is_reported)
{
    const std::string old_text = "def commands {\r\n}\r\n";
    folder_.put("home/controls.def", old_text);
    input_bindings_init();
    run("bind_imp w forward");
    // Succeeds because it only fills the document; the write that fails comes with the shutdown.
    ASSERT_TRUE(input_save_bindings());
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(folder_ / "home/controls.def.tmp");
    input_bindings_shutdown();
    EXPECT_TRUE(log_.has("[inp] Cannot save '/home/controls.def'", LOG_ERROR));
    EXPECT_EQ(test::read_text_file(folder_ / "home/controls.def"), old_text);
    // The document and the built-in sets are released even though the save failed, so the bindings
    // can be started again below.
    EXPECT_EQ(game_bindings_document, nullptr);
    EXPECT_EQ(input_binding_set(INPUT_BINDINGS_GAME), nullptr);

    std::filesystem::remove(folder_ / "home/controls.def.tmp");
    // Reads the old file, which has no binding for w. The trigger table was not reset and still
    // has it, so the save below needs no new bind_imp.
    input_bindings_init();
    ASSERT_TRUE(input_save_bindings());
    input_bindings_shutdown();
    // With the folder out of the way the same steps replace the old text, including the impulses
    // object it did not have.
    EXPECT_EQ(test::read_text_file(folder_ / "home/controls.def"),
              "def commands {\r\n}\r\ndef impulses {\r\n\tdef w {\r\n\t\timpulse:\"forward\"\r\n\t}\r\n}\r\n");
}

}  // namespace
}  // namespace zarel
