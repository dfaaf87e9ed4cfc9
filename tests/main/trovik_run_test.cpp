#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/spawned_program.h"
#include "support/temp_folder.h"
#include "ufs/zip_writer.h"

extern char** environ;

namespace {

using zarel::test::read_text_file;
using zarel::test::spawned_program_t;
using zarel::test::temp_folder_t;

// The program's environment with HOME replaced and XDG_CONFIG_HOME removed,
// so that the documents folder is $HOME/Documents, and without a display, so
// that the program runs one frame without a window.
std::vector<std::string> child_environment(const std::string& home)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool dropped = false;
        for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="})
            dropped = dropped || std::strncmp(*e, name, std::strlen(name)) == 0;
        if (!dropped)
            env.emplace_back(*e);
    }
    env.push_back("HOME=" + home);
    return env;
}

// The program on the offscreen video driver, so that its start reaches the
// input and sound devices, with a mod whose start-up script asks it to quit.
std::vector<std::string> quitting_offscreen_environment(temp_folder_t& home)
{
    std::filesystem::create_directories(home / "Documents/Trovik/mod");
    zarel::zip_writer_t mod;
    mod.add_file("autoexec.cfg", "quit\n");
    mod.write((home / "Documents/Trovik/mod/quit.vkp").c_str());
    std::vector<std::string> env = child_environment(home.path());
    env.push_back("SDL_VIDEODRIVER=offscreen");
    return env;
}

// The program's exit code; -1 when it could not start or did not end within
// two minutes, -2 when a signal ended it. The console output goes to a file
// of the test's folder, not the test log.
int run_trovik(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& output,
               std::string program = TROVIK_EXE)
{
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    spawned_program_t child(words, env, output);
    return child.wait(std::chrono::seconds(120));
}

TEST(trovik_run_threads, writes_game_log_in_the_home_folder_from_start_to_shutdown)
{
    temp_folder_t home;
    std::string console = home / "console.txt";
    ASSERT_EQ(run_trovik({"-env", "x"}, child_environment(home.path()), console), 0) << read_text_file(console);

    std::string log = read_text_file(home / "Documents/Trovik/game.log");
    ASSERT_FALSE(log.empty()) << "no game.log; console said:\n" << read_text_file(console);
    EXPECT_EQ(log.rfind("******** : log created on : ", 0), 0u);
    EXPECT_NE(log.find(" : invalid env: x\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : [sys] running on x86 / Linux (version "), std::string::npos) << log;
    EXPECT_NE(log.find(" : [sys] using QPC / "), std::string::npos) << log;
    const std::string last = "[sys] process shutdown\r\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);

    // The console saw the error with its prefix.
    EXPECT_NE(read_text_file(console).find("*** ERROR *** : invalid env: x\r\n"), std::string::npos);
}

// A copy of the program in a tree of the test's own, without base.vkp two
// levels above it: runs that end in the fatal report leave their crash
// report beside the program, so they must not run from the build tree.
std::string copy_program(const temp_folder_t& tree)
{
    std::filesystem::create_directories(tree / "bin/x64");
    std::string program = tree / "bin/x64/trovik";
    std::filesystem::copy_file(TROVIK_EXE, program);
    return program;
}

TEST(trovik_run_threads, without_a_home_the_game_cannot_set_its_files_up)
{
    temp_folder_t folder;
    std::string program = copy_program(folder);
    std::vector<std::string> env;
    for (const std::string& e : child_environment(""))
        if (e != "HOME=")
            env.push_back(e);
    std::string console = folder / "console.txt";
    EXPECT_NE(run_trovik({}, env, console, program), 0);
    std::string text = read_text_file(console);
    EXPECT_NE(text.find("[ufs] Failed to determine application directory!"), std::string::npos) << text;
    EXPECT_NE(text.find("The game filesystem failed to initialize, aborting now..."), std::string::npos) << text;
}

TEST(trovik_run_threads, mounts_its_data_runs_autoexec_and_saves_the_configuration_at_home)
{
    temp_folder_t home;
    std::string console = home / "console.txt";
    ASSERT_EQ(run_trovik({}, child_environment(home.path()), console), 0) << read_text_file(console);

    std::string log = read_text_file(home / "Documents/Trovik/game.log");
    EXPECT_NE(log.find("[ufs] Home directory: '" + home.path() + "/Documents/Trovik'."), std::string::npos) << log;
    // The echo line of data/base/autoexec.cfg, read from base.vkp two levels above the program.
    EXPECT_NE(log.find(" : [game] autoexec: base data is mounted\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::string config = read_text_file(home / "Documents/Trovik/config.cfg");
    EXPECT_EQ(config.rfind("# zarel3d variable config data\r\n", 0), 0u) << config;
    EXPECT_NE(config.find("uset g_fps \"0\"\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("uset g_stream_exts \".ogg;.mp3\"\r\n"), std::string::npos) << config;
    EXPECT_TRUE(std::filesystem::is_directory(home / "Documents/Trovik/mod"));
    // The player's stream list, with its commented example.
    const std::string streams = read_text_file(home / "Documents/Trovik/live_streams.kul");
    EXPECT_EQ(streams.rfind("KulNunit\r\n{\r\n\t#\r\n", 0), 0u) << streams;
    EXPECT_NE(streams.find("#\tstream_data[]: \"URL of mp3 live stream|My Radio\"\r\n"), std::string::npos);
}

// The player's bindings are read at start-up and written back in the file's
// own form when the game ends; the DirectInput device cooperates with the
// game's window.
TEST(trovik_run_threads, reads_the_player_bindings_at_start_and_writes_them_back_at_the_end)
{
    temp_folder_t home;
    home.put("Documents/Trovik/controls.def", "def impulses { def W { impulse:\"backward\" id:\"2\" } }\ndef commands { }\n");
    std::string console = home / "console.txt";
    ASSERT_EQ(run_trovik({}, quitting_offscreen_environment(home), console), 0) << read_text_file(console);

    std::string log = read_text_file(home / "Documents/Trovik/game.log");
    EXPECT_EQ(log.find("[inp] Input device 'di8' not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("[di8] Can not set keyboard cooperative level"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(read_text_file(home / "Documents/Trovik/controls.def"),
              "def commands {\r\n}\r\ndef impulses {\r\n\tdef w {\r\n\t\tid:\"2\"\r\n\t\timpulse:\"backward\"\r\n\t}\r\n}\r\n");
}

// A bindings file the start cannot read (a brace missing, a stray
// character) is the player's all the same: the game runs on the built-in
// set, says so, and ends with the file byte for byte as it was.
TEST(trovik_run_threads, an_unreadable_bindings_file_is_left_as_it_was)
{
    const char* texts[] = {
        "def impulses { def W { impulse:\"backward\" id:\"2\" }\ndef commands { }\n",
        "def impulses { def W { impulse:\"backward\" id:\"2\" } }\n}\ndef commands { }\n",
    };
    for (const char* text : texts) {
        temp_folder_t home;
        home.put("Documents/Trovik/controls.def", text);
        std::string console = home / "console.txt";
        ASSERT_EQ(run_trovik({}, child_environment(home.path()), console), 0) << read_text_file(console);

        std::string log = read_text_file(home / "Documents/Trovik/game.log");
        EXPECT_NE(log.find("[inp] Can not read game bindings '/home/controls.def'"), std::string::npos) << log;
        EXPECT_NE(log.find("[inp] '/home/controls.def' could not be read at start-up, so it is left as it is."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("[sys] process shutdown"), std::string::npos) << log;
        EXPECT_EQ(read_text_file(home / "Documents/Trovik/controls.def"), text);
    }
}

// OpenAL's silent output stands for a sound card: the game chooses the
// DirectSound device on it. Without any output the device is not detected
// and the game runs without sound.
TEST(trovik_run_threads, the_sound_device_runs_on_an_output_and_the_game_runs_silent_without_one)
{
    struct case_t {
        const char* drivers;
        std::vector<const char*> lines;
    } cases[] = {
        {"ALSOFT_DRIVERS=null", {"[ds8] Initialization OK.", "[snd] select device (ds8)"}},
        {"ALSOFT_DRIVERS=no_such_output", {"[hw] device ds8 not detected...", "[snd] select device = NULL"}},
    };
    for (const case_t& c : cases) {
        temp_folder_t home;
        std::vector<std::string> env;
        for (const std::string& e : quitting_offscreen_environment(home))
            if (e.rfind("ALSOFT_DRIVERS=", 0) != 0)
                env.push_back(e);
        env.push_back(c.drivers);
        std::string console = home / "console.txt";
        ASSERT_EQ(run_trovik({}, env, console), 0) << read_text_file(console);
        const std::string log = read_text_file(home / "Documents/Trovik/game.log");
        for (const char* line : c.lines)
            EXPECT_NE(log.find(line), std::string::npos) << c.drivers << "\n" << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        const std::string config = read_text_file(home / "Documents/Trovik/config.cfg");
        for (const char* line : {"uset s_device \"ds8\"\r\n", "uset ds8_mix_rate \"44100\"\r\n"})
            EXPECT_NE(config.find(line), std::string::npos) << line << config;
    }
}

TEST(trovik_run_threads, a_missing_base_archive_ends_the_start_up)
{
    temp_folder_t tree;
    std::string program = copy_program(tree);
    temp_folder_t home;
    std::string console = home / "console.txt";
    EXPECT_NE(run_trovik({}, child_environment(home.path()), console, program), 0);
    std::string text = read_text_file(console);
    EXPECT_NE(text.find("[ufs] Unable to mount required device! (../../base.vkp)"), std::string::npos) << text;
    EXPECT_NE(text.find("The game filesystem failed to initialize, aborting now..."), std::string::npos) << text;
}

TEST(trovik_run_threads, unknown_and_malformed_options_are_not_errors)
{
    temp_folder_t home;
    std::string console = home / "console.txt";
    EXPECT_EQ(run_trovik({"-mm_pool_size", "200", "-lenv", "a=1", "-nocpu", "-what"}, child_environment(home.path()), console), 0)
        << read_text_file(console);
}

// No video mode: the no-graphics text (logged, as no box can show) under the
// game's name, and the program ends.
TEST(trovik_run_threads, a_display_that_cannot_open_a_window_ends_the_program_with_the_no_graphics_text)
{
    temp_folder_t home;
    std::vector<std::string> env = child_environment(home.path());
    env.push_back("SDL_VIDEODRIVER=no_such_driver");
    std::string console = home / "console.txt";
    ASSERT_EQ(run_trovik({}, env, console), 0) << read_text_file(console);
    std::string text = read_text_file(console);
    EXPECT_NE(text.find("Trovik: No graphics device could be started.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[sys] process shutdown\r\n"), std::string::npos);
}

// On the offscreen video driver the game opens its window on an OpenGL
// context; a mod whose start-up script says "quit" ends the run cleanly.
TEST(trovik_run_threads, on_offscreen_video_the_game_draws_with_opengl_and_ends_cleanly)
{
    temp_folder_t home;
    std::vector<std::string> env = quitting_offscreen_environment(home);
    std::string console = home / "console.txt";
    ASSERT_EQ(run_trovik({}, env, console), 0) << read_text_file(console);

    std::string log = read_text_file(home / "Documents/Trovik/game.log");
    for (const char* line : {"[gl] ICD OpenGL driver detected.", "[gfx] Selected rendering device: gl",
                             "[gl] wglCreateContext: OK", "[gfx] Trying to set 1024x768 32bpp (windowed)"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The DirectInput device cooperates with the game window.
    EXPECT_EQ(log.find("[di8]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[inp] Input device 'di8' not found"), std::string::npos) << log;
    const std::string last = "[sys] process shutdown\r\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

}  // namespace
