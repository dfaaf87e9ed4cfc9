#include "system/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/command_line.h"
#include "system/cvar.h"

namespace zarel {
namespace {

class env_arguments_test : public ::testing::Test {
protected:
    void TearDown() override { free_shadow_cvars(); }

    void set_words(std::vector<std::string> words)
    {
        words_ = std::move(words);
        pointers_.clear();
        for (const auto& w : words_)
            pointers_.push_back(w.c_str());
        set_command_line(pointers_.data(), uint32_t(pointers_.size()));
    }

    static std::string value_of(const char* name)
    {
        cvar_t* v = find_cvar(name);
        return v ? cvar_value_string(v) : "<none>";
    }

    std::vector<std::string> words_;
    std::vector<const char*> pointers_;
};

TEST_F(env_arguments_test, env_and_lenv_take_their_own_words)
{
    set_words({"trovik", "-env", "a=1", "b=2", "-lenv", "c=3"});
    apply_env_arguments();
    EXPECT_EQ(value_of("a"), "1");
    EXPECT_EQ(value_of("b"), "2");
    EXPECT_EQ(value_of("c"), "<none>");
    apply_lenv_arguments();
    EXPECT_EQ(value_of("c"), "3");
    EXPECT_TRUE(find_cvar("a")->shadow);
    EXPECT_TRUE(find_cvar("a")->archive);
}

TEST_F(env_arguments_test, every_occurrence_applies_and_the_later_wins)
{
    set_words({"trovik", "-env", "a=1", "-x", "-env", "a=2", "b=", "-env"});
    apply_env_arguments();
    EXPECT_EQ(value_of("a"), "2");
    EXPECT_EQ(value_of("b"), "");
}

TEST_F(env_arguments_test, malformed_words_create_nothing)
{
    std::string long_name(64, 'n');
    set_words({"trovik", "-env", "x", long_name + "=1", "=5"});
    apply_env_arguments();
    EXPECT_EQ(find_cvar("x"), nullptr);
    EXPECT_EQ(find_cvar(long_name.substr(0, 31).c_str()), nullptr);
    // An empty name is still a name: only a missing '=' or an over-long name is refused.
    EXPECT_EQ(value_of(""), "5");
}

TEST_F(env_arguments_test, limits_of_names_and_values)
{
    std::string name40(40, 'q');
    std::string value50(50, 'v');
    std::string value100(100, 'w');
    set_words({"trovik", "-env", name40 + "=1", "fifty=" + value50, "hundred=" + value100});
    apply_env_arguments();
    EXPECT_EQ(value_of(name40.substr(0, 31).c_str()), "1");
    EXPECT_EQ(value_of("fifty"), value50);
    EXPECT_EQ(value_of("hundred"), value100.substr(0, 80));
}

TEST_F(env_arguments_test, preset_bypasses_read_only_and_callback_and_registration_takes_it_over)
{
    set_words({"trovik", "-env", "volume=7"});
    apply_env_arguments();
    static std::string seen;
    cvar_t record = make_cvar("volume", "3", CVAR_INT, 1, 0, [](cvar_t*, const char* text) {
        seen = text;
        return true;
    });
    cvar_register(&record, false);
    EXPECT_EQ(seen, "7");
    EXPECT_EQ(find_cvar("volume"), &record);
    EXPECT_EQ(cvar_get_int(&record), 7);
    cvar_unregister(&record);
}

TEST(entry_words, keeps_the_first_64)
{
    std::vector<std::string> words;
    std::vector<char*> argv;
    for (int i = 0; i < 70; ++i)
        words.push_back("w" + std::to_string(i));
    for (auto& w : words)
        argv.push_back(w.data());
    const char* table[entry_max_words] = {};
    EXPECT_EQ(collect_entry_words(70, argv.data(), table), 64u);
    EXPECT_STREQ(table[0], "w0");
    EXPECT_STREQ(table[63], "w63");
    set_command_line(table, 64);
    EXPECT_EQ(find_option(1, "w64"), -1);
    EXPECT_EQ(find_option(1, "w63"), 63);
}

bool no_init() { return true; }
void no_shutdown() {}

TEST(application_callbacks, second_registration_is_fatal_init_first)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            set_application_callbacks(no_init, no_shutdown);
            set_application_callbacks(no_init, no_shutdown);
        },
        "Application init callback aready set!");
    EXPECT_DEATH(
        {
            set_application_callbacks(nullptr, no_shutdown);
            set_application_callbacks(no_init, no_shutdown);
        },
        "Application shutdown callback aready set!");
}

}  // namespace
}  // namespace zarel
