/*
 * Checks the lookups of registry values that a text file serves in place of the Windows registry.
 * The fixture points the registry at a file in a temporary folder and fills it, then the tests
 * read strings, the processor clock and keys through the public functions. A recorder collects the
 * log lines meanwhile, so a test can compare the exact errors of a failed read or show that a
 * question was asked without any. Two tests rewrite the file after the path was set and expect the
 * new content to count.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

using test::recording_handler_t;
using test::temp_folder_t;

class registry_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_registry_file(path.c_str());
        // Line ends are mixed on purpose: the Version line ends in \r\n, yet its text must come
        // back without the \r. The dword: prefix marks an integer, written in decimal, and a value
        // without it is text. Comments, blank lines and a line without an equals sign must not
        // disturb the values around them.
        test::write_text_file(path,
                              "# settings that stand in for the registry\r\n"
                              "\r\n"
                              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version=4.09.00.0904\r\n"
                              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\InstalledVersion=dword:9\n"
                              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty\\Text=\n"
                              "; another comment\n"
                              "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\~MHz=dword:2800\n"
                              "not a value line\n");
    }
    // A null path goes back to the default location, so no later test looks into the deleted
    // folder.
    void TearDown() override { set_registry_file(nullptr); }

    // The folder stands before the path because members are initialised in order and the path is
    // built from it.
    temp_folder_t folder;
    std::string path = folder / "registry.txt";
    recording_handler_t recorder;
};

TEST_F(registry_test, reads_strings_and_the_processor_clock_from_the_file)
{
    std::string text;
    EXPECT_TRUE(read_registry_string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version", text));
    EXPECT_EQ(text, "4.09.00.0904");
    // Sub-keys and value names match in any case, as Windows does.
    EXPECT_TRUE(read_registry_string("HKEY_LOCAL_MACHINE\\software\\MICROSOFT\\directx\\version", text));
    uint32_t clock = 0;
    EXPECT_TRUE(read_registry_dword(clock));
    EXPECT_EQ(clock, 2800u);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(registry_test, failures_report_what_went_wrong)
{
    struct case_t {
        const char* value_path;
        std::vector<std::string> messages;
    };
    // The last backslash splits off the value name and the first one ends the root.
    // "HKEY_LOCAL_MACHINE\Version" therefore leaves a key path without a sub key, which is
    // refused. The root must match in case, unlike the names below it, and a missing sub key logs
    // two lines.
    const case_t cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Missing", {"[reg] Failed to get registry value 'Missing'."}},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\", {"[reg] Invalid value path 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\'."}},
        {"NoBackslash", {"[reg] Invalid value path 'NoBackslash'."}},
        {"\\Version", {"[reg] Invalid value path '\\Version'."}},
        {"hkey_local_machine\\SOFTWARE\\Microsoft\\DirectX\\Version",
         {"[reg] Registry root key name 'hkey_local_machine' from key path 'hkey_local_machine\\SOFTWARE\\Microsoft\\DirectX' did not match any known registry root."}},
        {"HKEY_LOCAL_MACHINE\\Version", {"[reg] Invalid registry key path 'HKEY_LOCAL_MACHINE'."}},
        {"HKEY_CURRENT_USER\\Software\\Nobody\\Value",
         {"[reg] Failed to open registry sub key 'Software\\Nobody'.",
          "[reg] Failed to open key 'Software\\Nobody' under tree 'HKEY_CURRENT_USER'."}},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\InstalledVersion",
         {"[reg] Registry value 'InstalledVersion' had incorrect type - expected REG_SZ."}},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty\\Text", {"[reg] Registry value 'Text' had bad string length."}},
    };
    for (const case_t& c : cases) {
        recorder.messages.clear();
        // A failed read must leave the caller's string as it was.
        std::string text = "untouched";
        EXPECT_FALSE(read_registry_string(c.value_path, text)) << c.value_path;
        EXPECT_EQ(text, "untouched");
        // Stops the test on a different count, since the loop below indexes the recorded messages.
        ASSERT_EQ(recorder.messages.size(), c.messages.size()) << c.value_path;
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(recorder.messages[i].first, c.messages[i]);
            EXPECT_EQ(recorder.messages[i].second, LOG_ERROR);
        }
    }
}

TEST_F(registry_test, a_processor_clock_stored_as_text_is_refused)
{
    // Without dword: the digits are text, so the read fails on the type and the clock keeps its 7.
    test::write_text_file(path, std::string(processor_clock_value_path) + "=2800\n");
    uint32_t clock = 7;
    EXPECT_FALSE(read_registry_dword(clock));
    EXPECT_EQ(clock, 7u);
    EXPECT_TRUE(recorder.has("[reg] Registry value '~MHz' had incorrect type - expected integer with size 4 bytes.",
                             LOG_ERROR));
}

TEST_F(registry_test, existence_is_asked_quietly)
{
    EXPECT_FALSE(registry_value_exists());
    EXPECT_TRUE(registry_value_exists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version"));
    EXPECT_FALSE(registry_value_exists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Missing"));
    EXPECT_TRUE(recorder.messages.empty());

    // This replaces the whole file after it was already read, so an answer kept from the first
    // read would fail here.
    test::write_text_file(path, std::string(head_tracker_value_path) + "=/opt/tracker\n");
    EXPECT_TRUE(registry_value_exists());
    registry_key_t key;
    EXPECT_TRUE(open_registry_key("HKEY_CURRENT_USER\\Software\\NaturalPoint", key, true));
    EXPECT_EQ(key.root, REGISTRY_CURRENT_USER);
    EXPECT_EQ(key.sub_key, "Software\\NaturalPoint");
    // A key is a whole component: "Software\\Natural" is not a prefix key.
    EXPECT_FALSE(open_registry_key("HKEY_CURRENT_USER\\Software\\Natural", key, false));
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(registry_test, without_a_file_nothing_is_there)
{
    // The file is never written: a missing one behaves like an empty registry.
    set_registry_file((folder / "absent.txt").c_str());
    EXPECT_FALSE(registry_value_exists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version"));
    std::string text;
    EXPECT_FALSE(read_registry_string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version", text));
}

TEST(registry_file_location, is_registry_txt_in_the_home_folder)
{
    temp_folder_t folder;
    // The default location depends on the environment, so both variables are set before the path
    // is reset and asked for.
    test::scoped_env_t home("HOME", folder.path().c_str());
    test::scoped_env_t config("XDG_CONFIG_HOME", nullptr);
    set_registry_file(nullptr);
    EXPECT_EQ(registry_file(), folder / "Documents/Trovik/registry.txt");
}

}  // namespace
}  // namespace zarel
