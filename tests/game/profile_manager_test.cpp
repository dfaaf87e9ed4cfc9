/*
 * Runs a profile manager against real files in a temporary home and checks the files, the log and
 * the option values it leaves. The fixture puts its own binding document into the game's global,
 * registers one option and counts career reloads, so the effects of a switch can be seen. Tests
 * create profiles first, since that writes both the folder and the list, and then switch, delete
 * or damage files. A second manager loads the list where a test must show what reached the disk.
 * The derived fixture adds the game cvars, from which the menu takes its choice.
 */
#include "game/profile_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/game_variables.h"
#include "game/management/menu_ctrl.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/log.h"
#include "unit_file_fixture.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {
namespace {

namespace fs = std::filesystem;

// Profiles in a temporary home, with one option of save group 1 ("units"),
// "uset" to read it back, and a small binding document.
class profile_manager_test : public test::unit_file_fixture {
protected:
    profile_manager_test() : unit_file_fixture({&profile_u::descriptor}) {}

    void SetUp() override
    {
        unit_file_fixture::SetUp();
        fs::create_directories(folder_ / "home");
        // Of these three files a new profile's folder should receive the two unit files and not
        // the text file.
        folder_.put("def/initial_save/normal/job_manager.kul", "KulNunit {\n}\n");
        folder_.put("def/initial_save/normal/game_state.kul", "KulNunit {\n}\n");
        folder_.put("def/initial_save/normal/readme.txt", "not a unit file");
        // A profile's config.cfg holds lines such as uset units "imperial", so reading one back
        // needs this command registered.
        register_command(&uset_, command_queue_immediate);
        cvar_register(&units_, false);
        // The global is borrowed: the old pointer is kept here and put back in TearDown.
        saved_bindings_ = game_bindings_document;
        game_bindings_document = new def_document_t(false);
        const char* bindings = "def commands { def grave { command:\"toggle\" } }\r\n";
        // A failed assert leaves SetUp early, but TearDown still runs, and the old pointer is
        // already saved for it to restore.
        ASSERT_TRUE(game_bindings_document->parse_buffer(std::strlen(bindings), bindings, "", "(test)"));
        manager_.reload_career = [this] { ++career_reloads_; };
    }
    void TearDown() override
    {
        // Deletes through the global, so the document in place when the test ends is the one
        // freed.
        delete game_bindings_document;
        game_bindings_document = saved_bindings_;
        cvar_unregister(&units_);
        unregister_command(&uset_);
        // Clears the list before the base fixture is taken down. This reaches manager_ only; a
        // test that fills a manager of its own clears that one itself.
        manager_.profiles.clear();
        unit_file_fixture::TearDown();
    }

    std::vector<std::string> files_of(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / folder))
            names.push_back(entry.path().filename().string());
        // The directory iterator gives no fixed order, so the names are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Keeps the list's own order, so a comparison checks the order of the profiles as well as
    // their ids.
    std::vector<uint32_t> listed_ids() const
    {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < manager_.profiles.count(); ++i)
            ids.push_back(manager_.profiles.at(i)->id);
        return ids;
    }

    // "metric" is the default, the value the tests expect once options are reset.
    cvar_t units_ = make_cvar("units", "metric", CVAR_STRING, 1, 1);
    console_command_t uset_ = {"uset", uset_command};
    def_document_t* saved_bindings_ = nullptr;
    profile_manager_t manager_;
    int career_reloads_ = 0;
};

TEST_F(profile_manager_test, new_ids_follow_the_largest_and_folders_start_from_the_initial_save)
{
    EXPECT_EQ(manager_.create_profile("Ann"), 1u);
    EXPECT_TRUE(log_.has("New profile created [ID=01, index=00, name=\"Ann\"].", LOG_INFO));
    // The two unit files are copies; config.cfg and controls.def are written by the creation
    // itself.
    EXPECT_EQ(files_of("home/profile01"),
              (std::vector<std::string>{"config.cfg", "controls.def", "game_state.kul", "job_manager.kul"}));
    EXPECT_NE(read_back("/home/profile01/controls.def").find("toggle"), std::string::npos);
    EXPECT_GT(manager_.profiles.at(0)->time_created, 0);

    manager_.create_profile("Bob");
    const uint32_t seven = manager_.create_profile("Cy");
    // Makes a gap: the ids are now 1, 2 and 7, so the next is 7 + 1 = 8, where counting the
    // profiles would give 4.
    manager_.find_profile(seven)->id = 7;
    EXPECT_EQ(manager_.create_profile("Dee"), 8u);

    // The list reads back as written, names and all.
    profile_manager_t again;
    ASSERT_TRUE(again.load_profiles());
    ASSERT_EQ(again.profiles.count(), 4u);
    EXPECT_STREQ(again.profiles.at(3)->driver_name.c_str(), "Dee");
    // The 7 was set only in memory; it is on disk because creating the next profile wrote the
    // whole list again.
    EXPECT_EQ(again.profiles.at(2)->id, 7u);
    again.profiles.clear();
}

// An id 0 would stand for no profile, and all ids 0 give 1; a folder that is
// there without a listed profile is never filled over.
TEST_F(profile_manager_test, an_id_skips_a_folder_no_listed_profile_owns)
{
    // The list is empty, so the first id to try is 1, but this file makes home/profile01 exist and
    // Ann gets 2.
    folder_.put("home/profile01/job_manager.kul", "mine");
    EXPECT_EQ(manager_.create_profile("Ann"), 2u);
    EXPECT_EQ(read_back("/home/profile01/job_manager.kul"), "mine");
}

TEST_F(profile_manager_test, no_id_is_given_past_the_32_bit_limit)
{
    manager_.create_profile("Ann");
    // One more than this wraps to 0, the id of no profile, so creation returns 0 and adds nothing
    // to the list.
    manager_.profiles.at(0)->id = UINT32_MAX;
    EXPECT_EQ(manager_.create_profile("Bob"), 0u);
    EXPECT_EQ(manager_.profiles.count(), 1u);
}

TEST_F(profile_manager_test, deleting_makes_the_first_remaining_profile_active_without_reading_it)
{
    manager_.create_profile("Ann");
    manager_.create_profile("Bob");
    manager_.create_profile("Cy");
    ASSERT_TRUE(manager_.switch_profile(2));
    // The file says imperial while the option in memory is metric, so a delete that read the new
    // active profile would show below.
    folder_.put("home/profile01/config.cfg", "uset units \"imperial\"\r\n");
    manager_.delete_profile(2);
    EXPECT_TRUE(log_.has("Deleting profile [ID=02, index=01, name=\"Bob\"] ...", LOG_INFO));
    EXPECT_FALSE(fs::exists(folder_ / "home/profile02"));
    EXPECT_EQ(listed_ids(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(manager_.active_profile_id, 1u);
    EXPECT_STREQ(cvar_value_string(&units_), "metric");

    // Removes the active profile and then the last one; with nothing left to take over, the active
    // id becomes 0.
    manager_.delete_profile(1);
    manager_.delete_profile(3);
    EXPECT_EQ(manager_.active_profile_id, 0u);
    EXPECT_TRUE(manager_.profiles.empty());
    profile_manager_t again;
    ASSERT_TRUE(again.load_profiles());
    EXPECT_TRUE(again.profiles.empty());
}

// A copied profile may hold a link to a folder elsewhere: the link goes,
// what it names stays.
TEST_F(profile_manager_test, deleting_a_profile_removes_a_link_but_not_what_it_names)
{
    test::temp_folder_t outside;
    outside.put("keep/precious.txt", "keep me");
    manager_.create_profile("Ann");
    // The profile must exist by now, since the link is placed inside the folder its creation made.
    fs::create_directory_symlink(outside / "keep", folder_ / "home/profile01/linked");
    fs::create_directories(folder_ / "home/profile01/nested/deeper");
    folder_.put("home/profile01/nested/deeper/file.kul", "x");

    manager_.delete_profile(1);
    EXPECT_FALSE(fs::exists(folder_ / "home/profile01"));
    EXPECT_EQ(test::read_text_file(outside / "keep/precious.txt"), "keep me");
    EXPECT_FALSE(log_.has("Failed to delete file structure for profile: '/home/profile01'.", LOG_ERROR));
}

TEST_F(profile_manager_test, switching_saves_the_old_profile_and_reads_the_new_one)
{
    manager_.create_profile("Ann");
    manager_.create_profile("Bob");
    ASSERT_TRUE(manager_.switch_profile(1));
    EXPECT_TRUE(log_.has("Active profile switched to [ID=01, index=00, name=\"Ann\"].", LOG_INFO));
    EXPECT_EQ(career_reloads_, 1);

    // To the same profile: saved, then read back.
    cvar_set_value(&units_, "imperial");
    // The save has to come first: reading first would replace the imperial set in memory with the
    // file's older options.
    ASSERT_TRUE(manager_.switch_profile(1));
    EXPECT_NE(read_back("/home/profile01/config.cfg").find("uset units \"imperial\""), std::string::npos);
    EXPECT_STREQ(cvar_value_string(&units_), "imperial");
    EXPECT_EQ(career_reloads_, 2);
    EXPECT_GT(manager_.profiles.at(0)->time_last_access, 0);

    // A folder without its options resets them.
    fs::remove(folder_ / "home/profile02/config.cfg");
    // Memory still holds imperial and there is no file to read, so metric can only come from the
    // reset.
    ASSERT_TRUE(manager_.switch_profile(2));
    EXPECT_STREQ(cvar_value_string(&units_), "metric");

    // Id 0 is accepted although no profile has it. The career is not reloaded, so the count stays
    // at 3.
    ASSERT_TRUE(manager_.switch_profile(0));
    EXPECT_TRUE(log_.has("Switched to NULL profile.", LOG_INFO));
    EXPECT_EQ(career_reloads_, 3);
}

TEST_F(profile_manager_test, an_unlisted_id_is_neither_switched_to_nor_saved)
{
    manager_.create_profile("Ann");
    ASSERT_TRUE(manager_.switch_profile(1));
    EXPECT_FALSE(manager_.switch_profile(5));
    EXPECT_EQ(manager_.active_profile_id, 1u);

    // Set directly, past the check in switch_profile, to give save() an id without an entry. The
    // changed name would appear in the list file if anything were written.
    manager_.active_profile_id = 9;
    const std::string list = read_back("/home/profiles.kul");
    manager_.profiles.at(0)->driver_name.assign_cstr("changed");
    manager_.save();
    EXPECT_TRUE(log_.has("[profile] The active profile id 9 is not listed; nothing is saved.", LOG_ERROR));
    EXPECT_EQ(read_back("/home/profiles.kul"), list);
}

// The player's files stay as they are when they could not be read.
TEST_F(profile_manager_test, files_that_could_not_be_read_are_not_saved_over)
{
    // The text ends before its braces close, so the file opens but does not parse.
    folder_.put("home/profiles.kul", "KulNunit { profile : .p { id: 1 ");
    EXPECT_FALSE(manager_.load_profiles());
    EXPECT_TRUE(log_.has("load_filtered_unit_array() - Failed to load units from file (/home/profiles.kul)", LOG_ERROR));
    manager_.create_profile("Ann");
    EXPECT_TRUE(log_.has("Cannot save profile information into: '/home/profiles.kul'! File is already open?",
                         LOG_ERROR));
    EXPECT_EQ(read_back("/home/profiles.kul"), "KulNunit { profile : .p { id: 1 ");

    // Bindings that do not parse are neither taken nor written over.
    profile_manager_t other;
    // Bob gets id 2 though this manager's list is empty, because Ann's folder already takes 1.
    other.create_profile("Bob");
    folder_.put("home/profile02/controls.def", "def broken {");
    ASSERT_TRUE(other.switch_profile(2));
    EXPECT_TRUE(log_.has("[inp] Can not read game bindings '/home/profile02/controls.def'", LOG_ERROR));
    EXPECT_NE(game_bindings_document->find_object("commands.grave"), nullptr);
    // The broken file has two chances to be overwritten: this direct save and the one made on
    // leaving the profile.
    other.save_active_bindings();
    ASSERT_TRUE(other.switch_profile(0));
    EXPECT_EQ(read_back("/home/profile02/controls.def"), "def broken {");
    other.profiles.clear();
}

TEST_F(profile_manager_test, a_list_that_cannot_be_opened_or_written_is_told)
{
    // A folder under the list's name exists but cannot be opened as a file, which logs a different
    // message from a failed parse.
    fs::create_directories(folder_ / "home/profiles.kul");
    EXPECT_FALSE(manager_.load_profiles());
    EXPECT_TRUE(log_.has("load_filtered_unit_array() - Failed to open file (/home/profiles.kul)", LOG_ERROR));
    fs::remove(folder_ / "home/profiles.kul");

    // The temporary file cannot be made.
    fs::create_directories(folder_ / "home/profiles.kul.tmp");
    manager_.create_profile("Ann");
    EXPECT_TRUE(log_.has("save_unit_array() - Failed to create file (/home/profiles.kul)", LOG_ERROR));
    EXPECT_TRUE(log_.has("Cannot save profile information into: '/home/profiles.kul'! File is already open?",
                         LOG_ERROR));
    // The failed save does not undo the creation: the profile stays in memory.
    EXPECT_EQ(manager_.profiles.count(), 1u);
}

// Two entries of one id would share, and delete, one folder.
TEST_F(profile_manager_test, a_list_drops_ids_zero_and_repeated)
{
    // Of the ids 0, 3, 3 and 4, the 0 and the second 3 go. The first 3 stays, as its name "B"
    // shows.
    put_units("/home/profiles.kul", "profile : .a {\n id: 0\n}\nprofile : .b {\n id: 3\n driver_name: \"B\"\n}\n"
                                    "profile : .c {\n id: 3\n}\nprofile : .d {\n id: 4\n}\n");
    ASSERT_TRUE(manager_.load_profiles());
    EXPECT_EQ(listed_ids(), (std::vector<uint32_t>{3, 4}));
    EXPECT_STREQ(manager_.profiles.at(0)->driver_name.c_str(), "B");
    EXPECT_TRUE(log_.has_prefix("[profile] The listed profile \"\" with the id 0 is dropped"));
    EXPECT_TRUE(log_.has_prefix("[profile] The listed profile \"\" with the id 3 is dropped"));
}

// The menu comes up with the player's profile of the last game: the one
// "g_profile" names, when there are profiles and it names one.
class menu_start_profile : public profile_manager_test {
protected:
    void SetUp() override
    {
        profile_manager_test::SetUp();
        register_game_cvars(1);
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse, the game cvars before the base fixture.
        register_game_cvars(2);
        profile_manager_test::TearDown();
    }
    static void choose(const char* id) { cvar_set_value(find_cvar("g_profile"), id); }
};

TEST_F(menu_start_profile, the_menu_switches_to_the_chosen_profile)
{
    // With no profiles listed the choice is passed over: nothing becomes active and no career is
    // reloaded.
    choose("1");
    menu_ctrl_u::switch_to_chosen_profile(manager_);
    EXPECT_EQ(manager_.active_profile_id, 0u);
    EXPECT_EQ(career_reloads_, 0);

    manager_.create_profile("Ann");
    manager_.create_profile("Bob");
    choose("2");
    menu_ctrl_u::switch_to_chosen_profile(manager_);
    EXPECT_EQ(manager_.active_profile_id, 2u);
    EXPECT_EQ(career_reloads_, 1);
    EXPECT_TRUE(log_.has("Active profile switched to [ID=02, index=01, name=\"Bob\"].", LOG_INFO));

    // Here 0 means no choice, so profile 2 stays active, whereas switch_profile(0) would leave it.
    choose("0");
    menu_ctrl_u::switch_to_chosen_profile(manager_);
    EXPECT_EQ(manager_.active_profile_id, 2u);
    EXPECT_EQ(career_reloads_, 1);

    // A profile deleted since: the menu keeps the one it has.
    choose("9");
    menu_ctrl_u::switch_to_chosen_profile(manager_);
    EXPECT_EQ(manager_.active_profile_id, 2u);
    EXPECT_TRUE(log_.has("[profile] There is no profile with the id 9; the active profile stays.", LOG_ERROR));
}

}  // namespace
}  // namespace zarel
