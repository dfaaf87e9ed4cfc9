/*
 * Tests the console from single words up to whole scripts: the tokenizer, immediate and queued
 * commands, script text, files run by exec, and the uset and process commands. Both test groups
 * are other names for console_fixture, so each test starts with no recorded calls and with the
 * fixture's commands registered. The game queue is not registered by the fixture; a test that
 * needs it does so itself. Results are read from the recorded calls and from the log text captured
 * around the commands.
 */
#include "system/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "system/console_file.h"
#include "system/console_fixture.h"
#include "system/log_capture.h"
#include "system/process.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/uberfs_device.h"

namespace zarel {
namespace {

// Tokenizes text and returns the words as strings of their own, so a result stays valid after the
// next call. The tokenizer's verdict goes to result only when the caller passes one.
std::vector<std::string> split(const char* text, bool* result = nullptr, char separator = ' ', int32_t length = -1,
                               bool substitute = true)
{
    // Shared by all calls and filled anew by each, so the words have to be copied out before
    // returning.
    static tokenized_string_t out;
    bool ok = tokenize_string(text, out, separator, length, substitute);
    if (result)
        *result = ok;
    return std::vector<std::string>(out.words, out.words + out.count);
}

using tokenizer = console_fixture;

TEST_F(tokenizer, splits_quotes_escapes_and_substitutions)
{
    cvar_t& device = add_cvar("r_device", "gl", CVAR_STRING, 1, 0);
    // The substitutions in the table find their value, "gl", only through a registered variable.
    cvar_register(&device, false);

    struct case_t {
        const char* text;
        // A tab separates words only along with the space: with 'x' as separator, the text a, tab,
        // b stays one word.
        char separator;
        bool substitute;
        // With -1 the text is read up to its terminator. A length of 5 reads only "abc d" from
        // "abc def" and so gives "abc" and "d".
        int32_t length;
        std::vector<std::string> words;
    };
    // Single quotes keep backslashes and dollar signs as they are, while double quotes still
    // substitute variables and accept an escaped quote. Quotes inside a word do not end it, so
    // three parts become "premid dlepost". A pair of empty quotes makes an empty word. Unknown or
    // empty variable names turn into nothing, a missing closing brace is tolerated, and a
    // backslash at the very end is dropped.
    const case_t cases[] = {
        {"echo \"a b\"", ' ', true, -1, {"echo", "a b"}},
        {"  a\t\tb   c ", ' ', true, -1, {"a", "b", "c"}},
        {"'a \\b $r_device'", ' ', true, -1, {"a \\b $r_device"}},
        {"\"x\\\"y\"", ' ', true, -1, {"x\"y"}},
        {"a\\ b c", ' ', true, -1, {"a b", "c"}},
        {"pre\"mid dle\"post", ' ', true, -1, {"premid dlepost"}},
        {"\"\" a", ' ', true, -1, {"", "a"}},
        {"ab\\", ' ', true, -1, {"ab"}},
        {"\"$r_device\"x", ' ', true, -1, {"glx"}},
        {"${r_device}x", ' ', true, -1, {"glx"}},
        {"$r_device\\x", ' ', true, -1, {"glx"}},
        {"a$nosuchvar.b", ' ', true, -1, {"a.b"}},
        {"a$.b ${}c", ' ', true, -1, {"a.b", "c"}},
        {"${r_device", ' ', true, -1, {"gl"}},
        {"$r_device", ' ', false, -1, {"$r_device"}},
        {"1024x768x32", 'x', false, -1, {"1024", "768", "32"}},
        {"a\tb", 'x', false, -1, {"a\tb"}},
        {"abc def", ' ', true, 5, {"abc", "d"}},
    };
    for (const case_t& c : cases) {
        bool ok = false;
        EXPECT_EQ(split(c.text, &ok, c.separator, c.length, c.substitute), c.words) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

TEST_F(tokenizer, keeps_what_fits_when_the_limits_are_reached)
{
    std::string many;
    // Of the 130 words w0 to w129 the first 128 are kept, so the last one is w127, and the call
    // reports false although its result can be used.
    for (int i = 0; i < 130; ++i)
        many += "w" + std::to_string(i) + " ";
    bool ok = true;
    std::vector<std::string> words = split(many.c_str(), &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(words.size(), 128u);
    EXPECT_EQ(words.back(), "w127");

    // One word fills the area but its terminator.
    std::string exact(tokenized_string_t::text_size - 1, 'a');
    // A full area is not an overflow: the characters and the terminator fit exactly, so the call
    // still succeeds.
    words = split(exact.c_str(), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].size(), exact.size());

    std::string longer = "x " + std::string(3000, 'b');
    words = split(longer.c_str(), &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(words.size(), 2u);
    // "x" and its terminator take two bytes and the second word's terminator takes one, which
    // leaves text_size - 3 for the letters.
    EXPECT_EQ(words[1].size(), tokenized_string_t::text_size - 3);

    // A substituted value that does not fit is cut like copied text.
    cvar_t& big = add_cvar("big", std::string(80, 'v').c_str(), CVAR_STRING, 0, 0);
    cvar_register(&big, false);
    std::string refs(30, '\0');
    refs.clear();
    // Each dollar sign ends the name before it, so the thirty references join into a single word
    // of 30 * 80 = 2400 characters, more than the area holds.
    for (int i = 0; i < 30; ++i)
        refs += "$big";
    words = split(refs.c_str(), &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], std::string(tokenized_string_t::text_size - 1, 'v'));
}

using console_commands = console_fixture;

TEST_F(console_commands, runs_lines_and_reports_what_it_cannot)
{
    cvar_t& volume = add_cvar("volume", "3", CVAR_INT, 1, 0);
    cvar_register(&volume, false);

    std::string log = captured_log([] {
        // An empty line is a failure for execute_command, but post_command accepts it, and a line
        // of blanks as well.
        EXPECT_EQ(execute_command("", -1), command_failed);
        EXPECT_TRUE(post_command(command_queue_immediate, ""));
        EXPECT_TRUE(post_command(command_queue_immediate, "   "));
        EXPECT_EQ(execute_command("rec one \"two three\"", -1), command_done);
        // No command is called "volume", so the line falls through to the variable of that name
        // and sets it.
        EXPECT_EQ(execute_command("volume 7", -1), command_done);
        EXPECT_FALSE(post_command(command_queue_immediate, "nosuch thing"));
        // A quote left open runs to the end of the line. The word found is then looked up like any
        // other and is unknown.
        EXPECT_EQ(execute_command("\"unterminated", -1), command_failed);
    });
    EXPECT_EQ(recorded_lines(), std::vector<std::string>({"rec one two three"}));
    // recorded_lines joins arguments with blanks and cannot show where one ends, so the count
    // proves that the quoted pair stayed a single argument.
    ASSERT_EQ(recorded_calls()[0].arguments.size(), 3u);
    EXPECT_EQ(recorded_calls()[0].arguments[2], "two three");
    // The -1 given to execute_command reaches the handler as its state, which marks a first call.
    EXPECT_EQ(recorded_calls()[0].state, -1);
    EXPECT_STREQ(cvar_value_string(&volume), "7");
    EXPECT_NE(log.find("nosuch thing\r\n"), std::string::npos);
    EXPECT_NE(log.find("[cmd] 'nosuch thing' - unknown command"), std::string::npos);
    // The message quotes the line as it was typed, with its opening quote, and not the word made
    // from it.
    EXPECT_NE(log.find("[cmd] '\"unterminated' - unknown command"), std::string::npos);
}

TEST_F(console_commands, keeps_the_first_128_words_of_a_line)
{
    std::string line = "rec";
    // The command name is itself the first word, so a1 to a127 fill the other 127 places and a128
    // and a129 are dropped. The shortened line still runs and reports done.
    for (int i = 1; i < 130; ++i)
        line += " a" + std::to_string(i);
    captured_log([&] { EXPECT_EQ(execute_command(line.c_str(), -1), command_done); });
    ASSERT_EQ(recorded_calls().size(), 1u);
    EXPECT_EQ(recorded_calls()[0].arguments.size(), 128u);
    EXPECT_EQ(recorded_calls()[0].arguments.back(), "a127");
}

TEST_F(console_commands, a_second_registration_of_a_name_changes_nothing)
{
    console_command_t other = {"rec", set_command};
    // The record is refused because the name is taken. It never enters the list, so this local
    // needs no unregistering.
    register_command(&other, command_queue_game);
    EXPECT_EQ(find_command("rec"), &commands_[4]);
    EXPECT_EQ(commands_[4].queue_id, command_queue_immediate);
    EXPECT_EQ(commands_[4].hash, command_name_hash("rec"));
    // A name must match as a whole; the beginning of "rec" finds nothing.
    EXPECT_EQ(find_command("re"), nullptr);
}

TEST_F(console_commands, queued_command_takes_three_frames_and_holds_the_line_behind)
{
    ASSERT_TRUE(register_command_queue(&queue_));
    captured_log([] {
        // The command's own queue decides, not the one named in the call: "slow" belongs to the
        // game queue, so it waits there and nothing has been recorded yet.
        EXPECT_TRUE(post_command(command_queue_immediate, "slow a"));
        // Appended to the queue as it is, although "rec" runs at once.
        EXPECT_TRUE(post_command(command_queue_game, "rec behind"));
    });
    EXPECT_TRUE(recorded_calls().empty());

    for (int frame = 0; frame < 3; ++frame)
        captured_log([] { run_command_queue(); });

    // "slow" is called with -1, 0 and 1, one call a frame. The third call finishes it, and the
    // line behind runs within that same frame, which makes four calls in three frames.
    ASSERT_EQ(recorded_calls().size(), 4u);
    EXPECT_EQ(recorded_calls()[0].state, -1);
    EXPECT_EQ(recorded_calls()[1].state, 0);
    EXPECT_EQ(recorded_calls()[2].state, 1);
    EXPECT_EQ(recorded_lines()[3], "rec behind");
    EXPECT_TRUE(queue_.lines.empty());
    // Back at -1, so that the next queued line begins with a first call.
    EXPECT_EQ(queue_.state, -1);
}

TEST_F(console_commands, queues_register_once_and_report_missing_queues)
{
    command_queue_t second;
    std::string log = captured_log([&] {
        // The game queue is not registered yet, so a command that belongs to it cannot be posted,
        // and running the queue only leaves a message.
        EXPECT_FALSE(post_command(command_queue_immediate, "slow"));
        run_command_queue();
        EXPECT_TRUE(register_command_queue(&queue_));
        EXPECT_FALSE(register_command_queue(&second));
        unregister_command_queue(&queue_);
        // The place is free again once queue_ is gone, yet a queue that already carries an id is
        // still turned away.
        second.id = 5;
        EXPECT_FALSE(register_command_queue(&second));
    });
    EXPECT_NE(log.find("Unknown queue id: 1"), std::string::npos);
    EXPECT_NE(log.find("Unknown command queue id: 1"), std::string::npos);
    EXPECT_NE(log.find("Message Queue id: 1 already used!"), std::string::npos);
    EXPECT_NE(log.find("Message Queue 1 already registered!"), std::string::npos);
    EXPECT_EQ(queue_.id, -1);
}

TEST_F(console_commands, echo_logs_its_first_argument)
{
    std::string log = captured_log([] {
        post_command(command_queue_immediate, "echo \"hello there\"");
        post_command(command_queue_immediate, "echo a b");
        // An echo without arguments only has to return; nothing below looks at its output.
        post_command(command_queue_immediate, "echo");
    });
    EXPECT_NE(log.find("\r\nhello there\r\n"), std::string::npos);
    EXPECT_NE(log.find("echo a b\r\na\r\n"), std::string::npos);
    // The posted line itself is logged and ends in "b", so the search includes the line break in
    // front to find only a "b" that stands alone.
    EXPECT_EQ(log.find("\r\nb\r\n"), std::string::npos);
}

TEST_F(console_commands, script_text_runs_every_command_line_in_order)
{
    ASSERT_TRUE(register_command_queue(&queue_));
    // Mixes both kinds of line ends, blank lines, indented lines and comments. A "#" cuts the line
    // even inside quotes, and the blank before it goes too, so the quoted line records "third"
    // without a trailing blank. The last line has no line end and must still run.
    const char* script =
        "# leading comment\r\n"
        "\r\n"
        "   \t \r\n"
        "slow queued\r\n"
        "rec first   # trailing comment\r\n"
        "    \r\n"
        "\trec second\r\n"
        "# comment line\n"
        "rec \"third # cut\"\n"
        "rec last";
    captured_log([&] { execute_script_text(-1, script); });
    // The queued line waits for the frame; the immediate ones ran already.
    EXPECT_EQ(recorded_lines(), std::vector<std::string>({"rec first", "rec second", "rec third", "rec last"}));
    captured_log([] { run_command_queue(); });
    EXPECT_EQ(recorded_lines().back(), "slow queued");

    // A length stops the text early.
    recorded_calls().clear();
    // The first line takes 8 characters with its line end, so 13 leave 5 for the second, which
    // becomes "rec b".
    captured_log([] { execute_script_text(13, "rec aaa\nrec bbb\n"); });
    EXPECT_EQ(recorded_lines(), std::vector<std::string>({"rec aaa", "rec b"}));
}

TEST_F(console_commands, long_script_line_is_split_at_1024_characters)
{
    // The line has 4 + 1496 = 1500 characters. The first 1024 hold "rec " and 1020 letters; the
    // other 476 are run as a line of their own, whose single word is no known command.
    std::string line = "rec " + std::string(1496, 'a');
    std::string log = captured_log([&] { execute_script_text(-1, line.c_str()); });
    ASSERT_EQ(recorded_calls().size(), 1u);
    EXPECT_EQ(recorded_calls()[0].arguments[1].size(), 1020u);
    std::string rest(476, 'a');
    EXPECT_NE(log.find("[cmd] '" + rest + "' - unknown command"), std::string::npos);
}

TEST_F(console_commands, exec_runs_existing_files_and_reports_missing_ones)
{
    test::native_root_t root;
    test::temp_folder_t folder;
    std::string present = (folder / "present.cfg");
    std::FILE* file = std::fopen(present.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("rec from file\r\n", file);
    // Closing writes out the buffered text, which exec could otherwise miss.
    std::fclose(file);
    std::string missing = (folder / "missing.cfg");

    std::string log = captured_log([&] {
        // The missing file comes first to show that it neither stops the files behind it nor makes
        // the command fail.
        EXPECT_TRUE(post_command(command_queue_immediate, ("exec " + missing + " " + present).c_str()));
        // Without a file name the command prints its usage line.
        post_command(command_queue_immediate, "exec");
        post_command(command_queue_immediate, ("exec " + (folder / "")).c_str());
    });
    EXPECT_EQ(recorded_lines(), std::vector<std::string>({"rec from file"}));
    EXPECT_NE(log.find("[sys] Failed to execute (" + missing + "), the file does not exist."), std::string::npos);
    EXPECT_NE(log.find("[sys] Executing " + present + " ..."), std::string::npos);
    EXPECT_NE(log.find("Execute commands in files : exec filename1 [filename2 [filename3 ...]]"), std::string::npos);
    // A folder is no file.
    EXPECT_NE(log.find("[sys] Failed to execute (" + (folder / "") + "), the file does not exist."),
              std::string::npos);
}

// "exec" and the configuration writers go through the root device: a name
// without its leading "/" must not reach the folder beside a mounted one
// (".../base" + "_secret/key.cfg").
TEST_F(console_commands, exec_and_the_config_writers_stay_inside_the_mounted_folder)
{
    test::temp_folder_t folder;
    folder.put("base/inside.cfg", "rec inside\n");
    folder.put("base_secret/key.cfg", "rec leaked\n");
    fs_startup();
    {
        native_device_t base(fs_io_system(), folder / "base", false);
        fs_uberfs_device()->mount(&base, "", 100);
        std::string log = captured_log([&] {
            post_command(command_queue_immediate, "exec _secret/key.cfg");
            // Proves that the mount works, so that the absence of "rec leaked" cannot come from a
            // folder that was never reachable.
            post_command(command_queue_immediate, "exec /inside.cfg");
            // Only a result other than ok is asked for; the files on disk are compared after the
            // shutdown.
            EXPECT_NE(write_whole_file("_secret/new.cfg", "x", 1, false), file_write_result_t::ok);
            EXPECT_NE(replace_whole_file("_secret/key.cfg", "x", 1), file_write_result_t::ok);
        });
        // The device is a local of this block, so it is unmounted before it is destroyed, and both
        // happen before fs_shutdown.
        fs_uberfs_device()->unmount(&base);
        EXPECT_EQ(recorded_lines(), std::vector<std::string>({"rec inside"}));
        EXPECT_NE(log.find("[fs] path without a leading \"/\" refused (_secret/key.cfg)"), std::string::npos);
    }
    fs_shutdown();
    EXPECT_EQ(test::read_text_file(folder / "base_secret/key.cfg"), "rec leaked\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "base_secret/new.cfg"));
}

TEST_F(console_commands, script_that_executes_itself_stops_nesting)
{
    test::native_root_t root;
    test::temp_folder_t folder;
    std::string path = (folder / "self.cfg");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The file records one call and then runs itself, so the number of calls equals the depth
    // reached.
    std::fprintf(file, "rec once\nexec %s\n", path.c_str());
    std::fclose(file);

    std::string log = captured_log([&] { post_command(command_queue_immediate, ("exec " + path).c_str()); });
    // Thirty-two levels run; the next exec is refused with a message, which ends the recursion.
    EXPECT_EQ(recorded_calls().size(), 32u);
    EXPECT_NE(log.find("scripts nested too deeply"), std::string::npos);
}

TEST_F(console_commands, uset_needs_a_name_and_a_value)
{
    std::string log = captured_log([] {
        // One argument is too few and three are too many; in both cases no variable may be left
        // behind.
        post_command(command_queue_immediate, "uset only_name");
        post_command(command_queue_immediate, "uset a b c");
        post_command(command_queue_immediate, "set anything at all");
    });
    EXPECT_NE(log.find("uset : wrong param count"), std::string::npos);
    EXPECT_EQ(find_cvar("only_name"), nullptr);
    EXPECT_EQ(find_cvar("a"), nullptr);
    EXPECT_EQ(find_cvar("anything"), nullptr);

    // A preset of a new name keeps the first 80 characters as its default.
    std::string value(100, 'q');
    captured_log([&] { post_command(command_queue_immediate, ("uset long_preset " + value).c_str()); });
    cvar_t* preset = find_cvar("long_preset");
    ASSERT_NE(preset, nullptr);
    // The cut value becomes both the default and the current text, 80 of the 100 characters.
    EXPECT_EQ(std::string(preset->default_text), value.substr(0, 80));
    EXPECT_EQ(std::string(cvar_value_string(preset)), value.substr(0, 80));
}

TEST_F(console_commands, process_commands_take_their_pid_from_the_line)
{
    console_command_t process_commands[] = {
        {"gps", gps_command}, {"sleep", sleep_command}, {"wakeup", wakeup_command}};
    for (console_command_t& c : process_commands)
        register_command(&c, command_queue_immediate);
    // Starts from an empty list, so that "worker" is the process this test added.
    reset_process_list();
    vprocess* p = new vprocess;
    p->set_name("worker");
    spawn_process(p);

    std::string log = captured_log([&] {
        EXPECT_EQ(execute_command(("sleep " + std::to_string(p->pid)).c_str(), -1), command_done);
        EXPECT_EQ(p->sleep, 1u);
        EXPECT_EQ(execute_command("gps", -1), command_done);
        EXPECT_EQ(execute_command(("wakeup " + std::to_string(p->pid)).c_str(), -1), command_done);
        EXPECT_EQ(p->sleep, 0u);
        // Without a pid the command still reports done and must not touch the process, which the
        // check behind the log confirms.
        EXPECT_EQ(execute_command("sleep", -1), command_done);
    });
    EXPECT_NE(log.find("worker"), std::string::npos);
    EXPECT_EQ(p->sleep, 0u);
    // p is not used after this call, so the last check of its sleep count has to come first.
    reset_process_list();
    // The records are locals of this test and unknown to the fixture's TearDown, so they are taken
    // out here.
    for (console_command_t& c : process_commands)
        unregister_command(&c);
}

}  // namespace
}  // namespace zarel
