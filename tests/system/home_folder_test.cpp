/*
 * Checks where the game folder is placed and when it is created, using real folders and
 * environment variables. Each test starts with HOME on a temporary folder and no value for
 * XDG_CONFIG_HOME, writes a user-dirs.dirs file if it needs one, then compares the path found with
 * what build_home_path leaves on disk. Finding a path creates nothing, building does, and failure
 * shows as an empty string.
 */
#include "system/home_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace zarel {
namespace {

using test::scoped_env_t;
using test::temp_folder_t;
using test::write_text_file;

bool is_folder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// HOME and XDG_CONFIG_HOME point into a temporary folder for each test and
// are put back afterwards.
class home_folder_test : public ::testing::Test {
protected:
    // Must stay declared before home, whose initializer uses its path. Members are destroyed in
    // reverse, so the folder also outlives both overrides.
    temp_folder_t folder;
    scoped_env_t home{"HOME", folder.path().c_str()};
    scoped_env_t config{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(home_folder_test, falls_back_to_documents_and_makes_both_levels)
{
    std::string expected = folder / "Documents/Trovik";
    EXPECT_EQ(find_home_path(), expected);
    // The lookup must create nothing, so this check has to come before the build call.
    EXPECT_FALSE(is_folder(folder / "Documents"));
    EXPECT_EQ(std::string(build_home_path()), expected);
    EXPECT_EQ(std::string(home_path()), expected);
    EXPECT_TRUE(is_folder(expected));
    // A second run finds both folders in place.
    EXPECT_EQ(std::string(build_home_path()), expected);
}

TEST_F(home_folder_test, reads_the_documents_folder_from_the_user_dirs_settings)
{
    struct case_t {
        const char* settings;
        std::string documents;  // below the temporary folder
    };
    // A trailing slash is dropped and blanks around the key and the equals sign are accepted; a
    // longer key, a commented line or an empty file falls back to Documents.
    const case_t cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n",
         "Papiers"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My Files/\"\n", "My Files"},
        {"  XDG_DOCUMENTS_DIR = \"$HOME/Spaced\"\n", "Spaced"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", "Documents"},  // neither $HOME nor absolute: ignored
        {"XDG_DOCUMENTS_DIRS=\"$HOME/Other\"\n", "Documents"},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", "Documents"},
        {"", "Documents"},
    };
    mkdir((folder / ".config").c_str(), 0755);
    for (const case_t& c : cases) {
        write_text_file(folder / ".config/user-dirs.dirs", c.settings);
        EXPECT_EQ(find_documents_folder(), folder / c.documents) << c.settings;
    }

    // An absolute setting, read from XDG_CONFIG_HOME, is made with its game folder.
    mkdir((folder / "cfg").c_str(), 0755);
    // Neither Absolute nor its Trovik folder exists yet, so the build has to make both.
    std::string absolute = folder / "Absolute";
    write_text_file(folder / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + absolute + "\"\n");
    scoped_env_t config_home("XDG_CONFIG_HOME", (folder / "cfg").c_str());
    EXPECT_EQ(std::string(build_home_path()), absolute + "/Trovik");
    EXPECT_TRUE(is_folder(absolute + "/Trovik"));
}

TEST_F(home_folder_test, is_empty_without_a_home)
{
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        scoped_env_t no_home("HOME", value);
        EXPECT_EQ(find_documents_folder(), "");
        EXPECT_STREQ(build_home_path(), "");
        EXPECT_STREQ(home_path(), "");
    }
}

TEST_F(home_folder_test, is_empty_when_the_documents_folder_cannot_be_made)
{
    mkdir((folder / ".config").c_str(), 0755);
    // The parent folder "missing" does not exist and is not created on the way, so the build
    // fails.
    write_text_file(folder / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/missing/deeper\"\n");
    EXPECT_STREQ(build_home_path(), "");
}

}  // namespace
}  // namespace zarel
