// The widget library's and the support library's registration lists: phase
// 1 registers, 2 unregisters, any other value leaves the bank alone.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ui/ui_type_registration.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

// Each name serves both as the key for the bank lookup and as part of the expected log line, so it
// must match the registered spelling exactly.
const char* const widget_type_names[] = {
    "ui::text",          "ui::tooltip",           "ui::inputline",          "ui::historyline",
    "ui::history_storage", "ui::logview",         "ui::button",             "ui::slider",
    "ui::list",          "ui::droplist",          "ui::frame",              "ui::text_template",
    "ui::text_common",   "ui::button_template",   "ui::button_common",      "ui::frame_template",
    "ui::frame_common",  "ui::slider_template",   "ui::slider_common",      "ui::inputline_template",
    "ui::inputline_common", "ui::list_common",    "ui::droplist_common",
};
const char* const support_type_names[] = {"ui_def", "ui_faded_text", "package"};

class ui_type_registration : public testing::Test {
protected:
    // The bank belongs to the default unit system, so known() can be used only between this
    // acquire and the release in TearDown().
    void SetUp() override { ASSERT_TRUE(acquire_default_unit_system()); }
    void TearDown() override { release_default_unit_system(); }
    static bool known(const char* name) { return get_default_unit_system()->bank().find(name) != nullptr; }
};

TEST_F(ui_type_registration, a_phase_other_than_1_or_2_leaves_everything_alone)
{
    recording_handler_t log;
    register_widget_types(7);
    register_support_types(7);
    register_widget_types(0);
    for (const char* name : widget_type_names)
        EXPECT_FALSE(known(name)) << name;
    for (const char* name : support_type_names)
        EXPECT_FALSE(known(name)) << name;
    // Phase 1 creates this cvar along with the types, so its absence shows that the other phases
    // skipped that step too.
    EXPECT_EQ(find_cvar("p_profile_draws"), nullptr);
    EXPECT_TRUE(log.messages.empty());
}

// Registered once in a start; a second phase 1 is reported for each type,
// and phase 2 finds every one registered.
TEST_F(ui_type_registration, phase_1_registers_each_type_once_and_phase_2_finds_them_all)
{
    recording_handler_t log;
    register_widget_types(1);
    register_support_types(1);
    for (const char* name : widget_type_names)
        EXPECT_TRUE(known(name)) << name;
    for (const char* name : support_type_names)
        EXPECT_TRUE(known(name)) << name;
    ASSERT_NE(find_cvar("p_profile_draws"), nullptr);
    EXPECT_STREQ(find_cvar("p_profile_draws")->default_text, "0");
    // A first registration must be silent, or the "registered twice" lines checked below would
    // prove nothing about the second one.
    EXPECT_FALSE(log.has_prefix("[unit]"));

    register_widget_types(1);
    register_support_types(1);
    for (const char* name : widget_type_names)
        EXPECT_TRUE(log.has(std::string("[unit] Unit type '") + name + "' registered twice.", LOG_TRACE)) << name;
    for (const char* name : support_type_names)
        EXPECT_TRUE(log.has(std::string("[unit] Unit type '") + name + "' registered twice.", LOG_TRACE)) << name;

    // Drops the "registered twice" lines, so what the log holds from here on comes from phase 2.
    log.messages.clear();
    // Unregisters in the reverse of the order used for phase 1.
    register_support_types(2);
    register_widget_types(2);
    // The streamed text is evaluated only when the check fails; has_prefix() has then found a
    // message, so front() has an element to return.
    EXPECT_FALSE(log.has_prefix("[unit] Attempt to unregister")) << log.messages.front().first;
    // A single phase 2 removes the cvar although phase 1 ran twice, so repeated registrations need
    // no matching number of removals.
    EXPECT_EQ(find_cvar("p_profile_draws"), nullptr);
}

}  // namespace
}  // namespace zarel::test
