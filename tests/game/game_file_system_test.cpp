/*
 * Runs the game's start and end against a temporary folder tree and checks what reaches the
 * mounts, the disk, the log and the process list. The fixture moves into that tree, registers
 * commands and starts the file system; tests that need game data then write a base.vkp before a
 * game object mounts it. Mounts, commands, processes and the working directory are shared by the
 * whole program, so what a test or SetUp puts in place has to be taken out again before the next
 * test.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_process.h"
#include "game/game_variables.h"
#include "game/management/scene_packets.h"
#include "platform/message_box.h"
#include "render/game_effect_packets.h"
#include "ui/ui_def.h"
#include "zlcore/units/unit_system.h"
#include "platform/crash_handler.h"
#include "support/temp_folder.h"
#include "system/common_proc.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/process.h"
#include "ufs/cipher.h"
#include "ufs/fs.h"
#include "ufs/uberfs_device.h"
#include "ufs/zip_writer.h"

namespace zarel {
namespace {

using test::recording_handler_t;
using test::scoped_env_t;
using test::temp_folder_t;

// Kept at file level because the command handler is a plain function with no fixture to reach;
// SetUp sets it back to 0.
int32_t autoexec_runs = 0;
int32_t count_autoexec(command_context_t&)
{
    ++autoexec_runs;
    return command_done;
}

// The game in a tree of the test's own: the program's folder two levels below
// base.vkp, and the documents folder below the same tree.
class game_file_system_test : public ::testing::Test {
protected:
    // The members are built before this runs, so HOME already points into the tree. The old folder
    // must be read before the change of folder, as TearDown goes back to it.
    void SetUp() override
    {
        ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
        std::filesystem::create_directories(tree_ / "bin/x64");
        ASSERT_EQ(chdir((tree_ / "bin/x64").c_str()), 0);
        frame_clock_init();
        reset_process_list();
        register_common_cvars(1);
        register_core_game_commands(1);
        register_command(&counter_, command_queue_immediate);
        fs_startup();
        autoexec_runs = 0;
        // HOME is the root of the tree, so this is the path the game itself is expected to work
        // out; the tests compare against it.
        home_ = tree_ / "Documents/Trovik";
    }
    // Undoes SetUp, with processes dropped while the file system and the commands still exist.
    void TearDown() override
    {
        reset_process_list();
        fs_shutdown();
        unregister_command(&counter_);
        register_core_game_commands(2);
        register_common_cvars(2);
        frame_clock_release();
        // A game's start points this path into its home folder, which goes away with the tree.
        set_crash_report_path("zarel3d.crash");
        // Leaves the tree before tree_ is destroyed along with the fixture.
        ASSERT_EQ(chdir(saved_), 0);
    }

    // Writes the archive at the root of the tree. An empty autoexec still gives an autoexec.cfg,
    // while empty symlinks or null ui_defs leave their file out altogether. A failed ASSERT here
    // returns only from this helper, not from the calling test.
    void put_base(const std::string& autoexec, const std::string& symlinks = std::string(),
                  const char* ui_defs = nullptr)
    {
        zip_writer_t writer;
        writer.add_file("autoexec.cfg", autoexec);
        if (ui_defs)
            writer.add_file("def/ui.kul", ui_defs);
        if (!symlinks.empty())
            writer.add_file("symlinks.txt", symlinks);
        ASSERT_TRUE(writer.write((tree_ / "base.vkp").c_str()));
    }

    char saved_[4096] = {};
    // Must stay above home_env_, whose initialiser reads tree_.path(); members are built in the
    // order they are declared.
    temp_folder_t tree_;
    std::string home_;
    // Registered by address, so it has to stay alive until TearDown unregisters it.
    console_command_t counter_ = {"autoexec_counter", count_autoexec};
    scoped_env_t home_env_{"HOME", tree_.path().c_str()};
    scoped_env_t config_env_{"XDG_CONFIG_HOME", nullptr};
    scoped_env_t display_{"DISPLAY", nullptr};
    scoped_env_t wayland_{"WAYLAND_DISPLAY", nullptr};
    scoped_env_t driver_{"SDL_VIDEODRIVER", nullptr};
};

TEST_F(game_file_system_test, setup_mounts_data_embedded_archive_home_and_packages_then_runs_autoexec)
{
    // Two lines tell apart the wrong outcomes: a count of 1 would mean that only one line ran, 4
    // that the file ran twice.
    put_base("autoexec_counter\nautoexec_counter\n");
    std::filesystem::create_directories(home_ + "/mod");
    zip_writer_t package;
    package.add_file("mod.txt", "modded");
    // Has to be in place before setup, which looks for packages while it mounts.
    ASSERT_TRUE(package.write((home_ + "/mod/a.vkp").c_str()));
    test::write_text_file(home_ + "/config.cfg", "old settings");

    auto game = std::make_unique<core_game_proc_t>();
    game->setup();
    EXPECT_EQ(autoexec_runs, 2);

    const auto& mounts = fs_uberfs_device()->mounts();
    ASSERT_EQ(mounts.size(), 4u);
    // The list runs from the highest priority to the lowest: 1000, 650, 55, 50.
    EXPECT_EQ(mounts[0].priority, 1000);
    EXPECT_EQ(mounts[1].mount_point, "/home");
    EXPECT_EQ(mounts[1].priority, 650);
    EXPECT_EQ(mounts[2].priority, 55);
    EXPECT_EQ(mounts[3].priority, 50);
    // The next test has no package and sees one device, so the second one here comes from a.vkp.
    EXPECT_EQ(game->extra_devices().size(), 2u);
    EXPECT_EQ(game->extra_packages_in_use(), 1u);
    EXPECT_STREQ(game->home_path(), home_.c_str());
    EXPECT_EQ(std::string(crash_report_path()), home_ + "/game.crash");

    std::vector<uint8_t> bytes;
    // Only a.vkp holds mod.txt, so finding it at the root shows that the package was mounted
    // there.
    ASSERT_NE(load_file_to_memory("/mod.txt", bytes), nullptr);
    // Neither archive written by this test holds build.def; it can only come from what the program
    // brings along.
    cipher_text_t build = cipher_read_file("/def/build.def");
    ASSERT_NE(build, nullptr);
    EXPECT_NE(std::string(cipher_text_data(build.get()), cipher_text_length(build.get())).find("Trovik"),
              std::string::npos);

    // The end saves group 0 at home over the old file and takes every mount down.
    game.reset();
    EXPECT_EQ(test::read_text_file(home_ + "/config.cfg"), cvar_config_text(0));
    // The save writes to the .tmp name first, so a leftover would mean it never took the place of
    // the old file.
    EXPECT_FALSE(std::filesystem::exists(home_ + "/config.cfg.tmp"));
    EXPECT_TRUE(fs_uberfs_device()->mounts().empty());
}

TEST_F(game_file_system_test, without_packages_the_mod_folder_is_made_and_the_flag_stays_clear)
{
    put_base("", "/saves /home/save\n");
    auto game = std::make_unique<core_game_proc_t>();
    game->setup_ufs();
    EXPECT_TRUE(std::filesystem::is_directory(home_ + "/mod"));
    EXPECT_EQ(game->extra_packages_in_use(), 0u);
    EXPECT_EQ(game->extra_devices().size(), 1u);
    // The data's symlinks file is read once the data is mounted.
    EXPECT_NE(fs_open_create("/saves/slot1.sav"), nullptr);
    // The link turns /saves/slot1.sav into /home/save/slot1.sav. The test never made the save
    // folder, so creating the file must have done so.
    EXPECT_TRUE(std::filesystem::exists(home_ + "/save/slot1.sav"));
    game->unmount_game_file_system();
    EXPECT_TRUE(fs_uberfs_device()->mounts().empty());
    EXPECT_TRUE(game->extra_devices().empty());
}

TEST_F(game_file_system_test, missing_data_or_home_is_fatal)
{
    // In this style the child process runs the test again from its beginning, so it makes its own
    // tree and files before reaching the statement that should die.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No base.vkp exists yet. The expected text is a regular expression, in which each dot matches
    // any character.
    EXPECT_DEATH(
        {
            core_game_proc_t game;
            game.setup_ufs();
        },
        "The game filesystem failed to initialize, aborting now...");
    // With the data present, the start gets past the first failure and on to the home folder.
    put_base("");
    // The documents folder is a file: the home folder cannot be made.
    test::write_text_file(tree_ / "Documents", "");
    EXPECT_DEATH(
        {
            core_game_proc_t game;
            game.setup_ufs();
        },
        "Failed to mount application home directory!");
}

// A home device whose files can be created but never written.
class unwritable_device_t final : public fs_device_t {
public:
    class file_t_ final : public file_t {
    public:
        bool is_buffered() const override { return false; }
        // Creating the file succeeds and only the write fails, so a save gets as far as an open
        // temporary file before it has to give up.
        fs_request_t write_async(const void*, uint64_t, uint64_t, uint8_t) override { return nullptr; }
    };
    std::unique_ptr<file_t> create(const char* path) override
    {
        created[path] = true;
        // Kept apart from created, which loses a path on remove, so the test can still see what
        // was opened.
        ever_created.push_back(path);
        return std::make_unique<file_t_>();
    }
    // Erasing gives 1 only for a path that was there, so removing an unknown file answers false.
    bool remove(const char* path) override { return created.erase(path) == 1; }
    bool rename(const char*, const char*) override
    {
        ++renames;
        return true;
    }
    std::map<std::string, bool> created;
    std::vector<std::string> ever_created;
    int renames = 0;
};

TEST_F(game_file_system_test, a_failed_configuration_write_keeps_the_old_file)
{
    unwritable_device_t device;
    // The device gets paths without the mount point: /home/config.cfg.tmp arrives as
    // /config.cfg.tmp. It lives on the stack and so must be unmounted before the test ends.
    fs_uberfs_device()->mount(&device, "/home", 650);
    recording_handler_t log;
    save_cvars_to_file("/home/config.cfg", 0);
    EXPECT_TRUE(log.has("[fs] Unable to write '/home/config.cfg'", LOG_ERROR));
    // Only the temporary file was ever opened for writing, never the old one.
    EXPECT_EQ(device.ever_created, std::vector<std::string>{"/config.cfg.tmp"});
    EXPECT_EQ(device.renames, 0);
    EXPECT_TRUE(device.created.empty());  // the temporary file was removed again

    // With nothing mounted at /home the save already fails on creating the file, which has its own
    // message.
    fs_uberfs_device()->unmount(&device);
    save_cvars_to_file("/home/config.cfg", 0);
    EXPECT_TRUE(log.has("[fs] Unable to create '/home/config.cfg'", LOG_ERROR));
}

// The reference size comes from "/def/ui.kul"; a missing file keeps
// 1024 x 768 with a warning, a width or height of 0 or past any screen with
// an error line.
TEST_F(game_file_system_test, the_ui_reference_size_comes_from_the_ui_definitions)
{
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    set_default_unit_system(system);
    register_unit_type(bank, &ui_def_u::descriptor);
    const auto defs = [](const char* width, const char* height) {
        return std::string("KulNunit\n{\nui_def : .ui {\n\tref_res_x: ") + width + "\n\tref_res_y: " + height + "\n}\n}\n";
    };
    // These strings must outlive the table below, which keeps only their c_str() pointers.
    const std::string wide = defs("1280", "720");
    const std::string flat = defs("1280", "0");
    // 4000000000 still fits an unsigned 32-bit number (at most 4294967295), so it is turned down
    // for its size and logged as written.
    const std::string huge = defs("4000000000", "768");
    const struct {
        const char* text;
        uint32_t width;
        uint32_t height;
        const char* line;
        int level;
    } cases[] = {
        {nullptr, 1024, 768, "UI defs ('/def/ui.kul') not found, continuing with defaults: reference resolution = 1024x768.",
         LOG_WARNING},
        {wide.c_str(), 1280, 720, "Setting UI reference mode to: 1280x720...", LOG_INFO},
        {flat.c_str(), 1024, 768, "UI defs ('/def/ui.kul') give a reference resolution of 1280x0, keeping 1024x768.",
         LOG_ERROR},
        {huge.c_str(), 1024, 768,
         "UI defs ('/def/ui.kul') give a reference resolution of 4000000000x768, keeping 1024x768.", LOG_ERROR},
    };
    // The good size comes before the two bad ones, so a 1280x720 carried over from an earlier
    // round would show up as a failure.
    for (const auto& c : cases) {
        put_base("", "", c.text);
        auto game = std::make_unique<core_game_proc_t>();
        game->setup_ufs();
        recording_handler_t log;
        const ui_reference_size_t size = read_ui_reference_size("/def/ui.kul");
        EXPECT_EQ(size.width, c.width) << c.line;
        EXPECT_EQ(size.height, c.height) << c.line;
        EXPECT_TRUE(log.has(c.line, c.level)) << c.line;
        // Lets go of base.vkp before the next round writes it anew.
        game->unmount_game_file_system();
    }
    // Units waiting for destruction go while their system still exists; the default pointer is
    // cleared before the delete so that it never dangles.
    run_deferred_unit_destruction();
    set_default_unit_system(nullptr);
    delete system;
}

// Without a display no video mode can be set: init logs the missing UI
// definitions (1024 x 768 kept), shows the no-graphics box, asks every
// process to quit and answers false; the scene packets are made all the
// same and go with the game's end.
TEST_F(game_file_system_test, a_failed_video_mode_ends_the_start_with_the_no_graphics_box)
{
    // Static so that the handler, which captures nothing, can reach it; cleared in case the test
    // is repeated in one run.
    static std::vector<std::string> boxes;
    boxes.clear();
    set_message_box_handler([](const char* caption, const char* text) {
        boxes.push_back(std::string(caption) + "|" + text);
        return true;
    });
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    set_default_unit_system(system);
    register_unit_type(bank, &rynpp_time_u::descriptor);
    register_core_game_cvars(1);
    register_game_cvars(1);
    put_base("");
    recording_handler_t log;
    auto* game = new game_proc_t;
    spawn_process(game);
    // A bystander that shows the quit request reaching a process other than the game.
    auto* other = new vprocess;
    spawn_process(other);

    // Called directly instead of through the scheduler, so that its answer can be checked.
    EXPECT_FALSE(game->init());
    EXPECT_TRUE(log.has("UI defs ('/def/ui.kul') not found, continuing with defaults: reference resolution = 1024x768.",
                        LOG_WARNING));
    EXPECT_EQ(game->ui_reference_size.width, 1024u);
    EXPECT_EQ(game->ui_reference_size.height, 768u);
    // The data has no language tables: the keys stand for their texts.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("sys_no_graphics"), std::string::npos) << boxes[0];
    EXPECT_EQ(other->state, PROCESS_QUIT_REQUESTED);
    EXPECT_TRUE(game->headless());
    ASSERT_NE(global_packets(), nullptr);
    EXPECT_TRUE(global_packets()->time);
    // Nothing of the game's own start ran: no first command, no dialogs.
    EXPECT_TRUE(game->command_queue().lines.empty());

    signal_all_processes();
    // Ticks until the scheduler reports 0; the limit of 20 frames keeps a process that won't quit
    // from hanging the test.
    for (int frame = 0; frame < 20 && scheduler_tick() != 0; ++frame) {
    }
    EXPECT_EQ(global_packets(), nullptr);
    EXPECT_EQ(find_process("game"), nullptr);

    set_message_box_handler(nullptr);
    register_game_cvars(2);
    register_core_game_cvars(2);
    run_deferred_unit_destruction();
    set_default_unit_system(nullptr);
    delete system;
}

}  // namespace
}  // namespace zarel
