// The game's two tables of console variables, their change handlers and the
// option screens' setters.
#include "game/game_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment_cache.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class game_variables_test : public testing::Test {
protected:
    void SetUp() override
    {
        register_core_game_cvars(1);
        register_game_cvars(1);
    }
    void TearDown() override
    {
        register_game_cvars(2);
        register_core_game_cvars(2);
        segment_cache_vertex_limit_changed(nullptr, "0");
    }
    static void set(const char* name, const char* value) { ASSERT_TRUE(cvar_set_value(find_cvar(name), value)); }
};

struct expected_variable_t {
    const char* name;
    const char* default_text;
    int32_t save_group;
    bool handler;
};

// Each table in its registration order, with its defaults and groups; every
// variable is archived and none is read-only.
TEST_F(game_variables_test, both_tables_in_order_with_defaults_groups_and_handlers)
{
    const expected_variable_t core[] = {
        {"g_trackir", "1", 1, false},
        {"g_detail_veg", "2", 1, false},
        {"g_reflection", "1", 1, false},
        {"g_ignore_low_fps", "0", 0, false},
        {"g_cache_vlimit", "16384", 0, true},
        {"g_colbox", "0", 0, true},
        {"g_lang", "", 0, false},
        {"g_flyspeed", "100.0", 0, false},
        {"g_joy_axis_steer", "0", 1, false},
        {"g_joy_axis_steer_dz", "0.0", 1, false},
        {"g_joy_axis_steer_sens", "0.6", 1, false},
        {"g_joy_axis_combine", "1", 1, false},
        {"g_joy_axis_ff", "1", 1, false},
        {"g_joy_axis_throttle", "1", 1, false},
        {"g_joy_axis_throttle_dz", "0.0", 1, false},
        {"g_joy_ff_gain", "1.0", 1, false},
        {"g_joy_axis_brake", "1", 1, false},
        {"g_joy_axis_brake_dz", "0.0", 1, false},
        {"g_steering_func_param", "0.0", 1, false},
        {"g_joy_axis_look_updown", "7", 1, false},
        {"g_joy_axis_look_updown_dz", "0.0", 1, false},
        {"g_joy_axis_look_leftright", "7", 1, false},
        {"g_joy_axis_look_leftright_dz", "0.0", 1, false},
        {"g_mouse_control", "0", 1, false},
        {"g_developer", "0", 0, false},
        {"r_device", "gl", 0, false},
        {"r_mode", "", 0, false},
        {"r_fullscreen", "1", 0, false},
        {"r_msaa", "4", 0, false},
        {"r_gamma", "1.0", 0, false},
    };
    const expected_variable_t game[] = {
        {"g_atrans", "1", 1, true},        {"g_rev_beep", "1", 1, false},   {"g_mirrors", "1", 1, true},
        {"g_interior_fov", "0", 1, false}, {"g_actor_cam", "2", 1, false},  {"g_ui_mirrors", "0", 1, false},
        {"g_hud_visible", "1", 1, false},  {"g_profile", "0", 0, false},
    };
    const struct {
        std::span<cvar_t* const> table;
        std::span<const expected_variable_t> expected;
    } tables[] = {{core_game_cvars(), core}, {game_cvars(), game}};
    for (const auto& t : tables) {
        ASSERT_EQ(t.table.size(), t.expected.size());
        for (size_t i = 0; i < t.table.size(); ++i) {
            const cvar_t* variable = t.table[i];
            const expected_variable_t& e = t.expected[i];
            EXPECT_STREQ(variable->name, e.name) << i;
            EXPECT_STREQ(variable->default_text, e.default_text) << e.name;
            EXPECT_STREQ(cvar_value_string(variable), e.default_text) << e.name;
            EXPECT_EQ(variable->save_group, e.save_group) << e.name;
            EXPECT_EQ(variable->archive, 1) << e.name;
            EXPECT_EQ(variable->read_only, 0) << e.name;
            EXPECT_EQ(variable->callback != nullptr, e.handler) << e.name;
            EXPECT_EQ(find_cvar(e.name), variable) << e.name;
        }
    }
    // The list holds the newest registration first: the game's last variable,
    // and the engine-side table's first one after all of the game's.
    cvar_t* newest = cvar_list_head();
    ASSERT_NE(newest, nullptr);
    EXPECT_STREQ(newest->name, "g_profile");
    std::vector<std::string> order;
    for (cvar_t* variable = newest; variable; variable = variable->list_next)
        order.insert(order.begin(), variable->name);
    const size_t all = std::size(core) + std::size(game);
    ASSERT_GE(order.size(), all);
    const size_t first = order.size() - all;
    for (size_t i = 0; i < std::size(core); ++i)
        EXPECT_EQ(order[first + i], core[i].name);
    for (size_t i = 0; i < std::size(game); ++i)
        EXPECT_EQ(order[first + std::size(core) + i], game[i].name);

    // Unregistered, every one is gone.
    register_game_cvars(2);
    register_core_game_cvars(2);
    for (const auto& t : tables)
        for (const expected_variable_t& e : t.expected)
            EXPECT_EQ(find_cvar(e.name), nullptr) << e.name;
    register_core_game_cvars(1);
    register_game_cvars(1);
}

TEST_F(game_variables_test, the_vertex_limit_is_at_most_65535_and_0_means_the_most)
{
    // Registering leaves the limit at the largest until the first change.
    EXPECT_EQ(segment_cache_vertex_limit(), 65535u);
    const struct {
        const char* text;
        uint32_t limit;
    } cases[] = {{"0", 65535}, {"70000", 65535}, {"16384", 16384}};
    for (const auto& c : cases) {
        set("g_cache_vlimit", c.text);
        EXPECT_EQ(segment_cache_vertex_limit(), c.limit) << c.text;
        EXPECT_STREQ(cvar_value_string(find_cvar("g_cache_vlimit")), c.text);
    }
}

// Only the first character counts: "10" is on, " 1" is off.
TEST_F(game_variables_test, the_developer_switch_reads_its_first_character)
{
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"0", false}, {"1", true}, {"10", true}, {" 1", false}, {"", false}, {"2", false}};
    for (const auto& c : cases) {
        set("g_developer", c.text);
        EXPECT_EQ(developer_mode_on(), c.on) << '"' << c.text << '"';
    }
}

// The collision boxes of a live map's physics world follow "g_colbox";
// under the editor the variable changes and the world is left alone.
TEST_F(game_variables_test, collision_boxes_follow_the_map_but_not_the_editor)
{
    unit_bank_t bank;
    auto* system = new unit_system_t(bank);
    set_default_unit_system(system);
    register_unit_type(bank, &game_ctrl_u::descriptor);
    register_unit_type(bank, &edit_ctrl_u::descriptor);
    const struct {
        const unit_descriptor_t* kind;
        int32_t drawn_when_on;
    } cases[] = {{&game_ctrl_u::descriptor, PHYSICS_DEBUG_always}, {&edit_ctrl_u::descriptor, PHYSICS_DEBUG_follow}};
    for (const auto& c : cases) {
        owner_ptr_t<core_ctrl_u> controller;
        controller.assign(static_cast<core_ctrl_u*>(unit_system_t::create_unit(system, c.kind)));
        ASSERT_EQ(core_ctrl_u::current(), controller.get());
        controller->physics_server = create_ode_physics_server();
        controller->physics_scene = controller->physics_server->create_scene(1.0f);
        ASSERT_NE(controller->physics_scene, nullptr);
        set("g_colbox", "1");
        EXPECT_EQ(controller->physics_scene->debug_draw_mode, c.drawn_when_on) << c.kind->type_name();
        set("g_colbox", "0");
        EXPECT_EQ(controller->physics_scene->debug_draw_mode, PHYSICS_DEBUG_follow);
        controller->physics_scene.reset();
        controller->physics_server.reset();
        controller.reset();
        run_deferred_unit_destruction();
    }
    // With no map the change is only stored.
    set("g_colbox", "1");
    EXPECT_STREQ(cvar_value_string(find_cvar("g_colbox")), "1");
    set_default_unit_system(nullptr);
    delete system;
}

}  // namespace
}  // namespace zarel
