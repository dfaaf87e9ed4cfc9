/*
 * Drives single hookups by hand and checks what they build and draw: sign boards, looping
 * animations, area outlines, marker defaults, the parked car's refusal to clone, and the sample
 * unit files. The usual path is to create a unit, fill in its fields, call setup_hookup with a
 * placement and a map of published owners, then handler for time and draw for output. The fields
 * must be set before setup_hookup, which makes the inner objects from them. Drawing goes to a
 * recording view whose list of added items stands for what would be shown. The pause flag is
 * shared by the whole process, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "gamesup/hookup/game_time.h"
#include "gamesup/hookup/area_markers.h"
#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/hookup/hookup_unit_types.h"
#include "gamesup/hookup/model_hookups.h"
#include "gamesup/hookup/sign_hookups.h"
#include "gamesup/management/item/sign_item.h"
#include "support/model_scene.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

constexpr float pi_f = 3.14159265358979f;

// A board model whose looks are the labels, each with a material of its own.
void put_board_model(const model_scene_t& scene, const std::string& name, std::vector<std::string> looks)
{
    // Two materials alternate over the looks, so neighbouring looks can be told apart by their
    // material: with berlin and praha, look 0 gets the first and look 1 the second.
    static const char* const materials[] = {"/model/test/cube.mat", "/model/test/body.mat"};
    model_desc_source_t desc;
    desc.material_count = 1;
    desc.looks = looks;
    desc.variants = {"default"};
    desc.parts = {{}};
    for (size_t i = 0; i < looks.size(); ++i)
        desc.material_paths.push_back({materials[i % 2]});
    model_geom_source_t geom;
    geom.radius = 2;
    geom.parts = {{"board", 0, 1, 0, 0}};
    geom.pieces = {quad_piece(0)};
    // A failed ASSERT returns from this helper only, so the caller runs on with the failure
    // recorded.
    ASSERT_TRUE(scene.put_model(name, desc, geom));
}

class other_hookups : public testing::Test {
protected:
    void SetUp() override
    {
        // If this fails, the test body is skipped but TearDown still runs, so TearDown must cope
        // with a sign that was never made.
        ASSERT_TRUE(scene_.make_fixtures());
        module_register_unit_types(registration_step_t{1}, &sign_item_u::descriptor);
        register_hookup_unit_types(1);
        put_board_model(scene_, "sign/overlay/city", {"berlin", "praha"});
        put_board_model(scene_, "sign/overlay/road", {"e55"});
        owner_ptr_ret_t<sign_item_u> sign = create_default_unit<sign_item_u>();
        // The raw pointer is taken before adopt hands the unit to sign_owner_. It is valid only as
        // long as that owner keeps the sign.
        sign_ = sign.get();
        sign_owner_.adopt(sign);
        // Each row is one board index and holds the road label first, then two city labels. Type 2
        // picks the first entry, type 0 the second and type 1 the third, so type 1 on board 2
        // gives berlin. The empty token and "nowhere" are there for the cases that show no board.
        sign_->boards[0] = {model_token("e55"), model_token("berlin"), model_token("praha")};
        sign_->boards[1] = {model_token("e55"), model_token("praha"), token_t{}};
        sign_->boards[2] = {model_token("e55"), model_token("nowhere"), model_token("berlin")};
        // The sign is published under the descriptor of the class that reads it, not under its
        // own.
        published_.set(&sign_overlay_u::descriptor, sign_);
    }
    void TearDown() override
    {
        // The animation test ends paused; without this the next test's animations would stand
        // still.
        set_game_paused(false);
        // The owner lets go first, so that a destruction it defers is carried out by the next call
        // and not left for a later test.
        sign_owner_.reset();
        run_deferred_unit_destruction();
    }
    model_scene_t scene_;
    owner_ptr_t<sign_item_u> sign_owner_;
    sign_item_u* sign_ = nullptr;
    hookup_map_t published_;
    recording_draw_context_t view_;
};

// The board shows the label the type and the index pick, as a look of the
// city or road model; anything else shows no board.
TEST_F(other_hookups, sign_overlays_show_the_chosen_label)
{
    // The last row has bits above the low 16 in both fields: type 0x10000 counts as 0 and board
    // 0x10001 as 1, which picks praha from the second row. Index 3 is the first past the filled
    // rows, and 65535 is the largest that 16 bits hold.
    const struct {
        uint32_t model_type;
        uint32_t board_index;
        const char* model;  // null: no board
        const char* look;
    } cases[] = {
        {0, 0, "/model/sign/overlay/city.zmd", "berlin"}, {1, 0, "/model/sign/overlay/city.zmd", "praha"},
        {2, 1, "/model/sign/overlay/road.zmd", "e55"},    {1, 2, "/model/sign/overlay/city.zmd", "berlin"},
        {3, 0, nullptr, nullptr},                          {1, 1, nullptr, nullptr},
        {0, 3, nullptr, nullptr},                          {0, 65535, nullptr, nullptr},
        {0, 2, nullptr, nullptr},  // a label the model has no look for
        {0x10000, 0x10001, "/model/sign/overlay/city.zmd", "praha"},  // 16 bits count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.model_type << " board " << c.board_index);
        owner_ptr_t<sign_overlay_u> overlay(create_default_unit<sign_overlay_u>());
        overlay->model_type = c.model_type;
        overlay->board_index = c.board_index;
        ASSERT_TRUE(overlay->on_loaded());
        overlay->setup_hookup(nullptr, placement_t{}, published_);
        model_object_u* board = overlay->board.get();
        // The view is shared by all the cases, so what the previous one drew must go before this
        // draw is counted.
        view_.recorded.added.clear();
        overlay->draw(view_);
        if (!c.model) {
            EXPECT_EQ(board, nullptr);
            EXPECT_TRUE(view_.recorded.added.empty());
            continue;
        }
        ASSERT_NE(board, nullptr);
        EXPECT_STREQ(board->desc_name(), c.model);
        // The look's index is asked of the board's own model, and the material in use must be the
        // very object that this look loads for piece 0. A board showing the wrong city would hold
        // the other material and fail here.
        const int32_t look = board->get_desc()->find_look(model_token(c.look));
        ASSERT_GE(look, 0);
        EXPECT_EQ(board->materials[0].get(), board->load_piece_material(uint32_t(look), 0).get());
        EXPECT_EQ(view_.recorded.added.size(), 1u);
    }
    // Without a published sign nothing is made.
    owner_ptr_t<sign_overlay_u> orphan(create_default_unit<sign_overlay_u>());
    orphan->setup_hookup(nullptr, placement_t{}, hookup_map_t{});
    EXPECT_EQ(orphan->board.get(), nullptr);
}

TEST_F(other_hookups, animated_hookups_loop_on_game_time)
{
    owner_ptr_t<animated_hookup_u> hookup(create_default_unit<animated_hookup_u>());
    hookup->model = resource_tie_t<model_desc_u>(load_model_desc("/model/test/skinned.zmd"));
    hookup->animation = resource_tie_t<model_anim_u>(load_model_anim("/model/test/skinned_wave.zma"));
    placement_t placement;
    placement.position = {1.0f, 0.0f, -5.0f};
    hookup->setup_hookup(nullptr, placement, hookup_map_t{});
    model_object_u* object = hookup->object.get();
    ASSERT_NE(object, nullptr);
    // The slot is signed and negative means none, so it is checked before the cast to an index.
    ASSERT_GE(hookup->animation_slot, 0);
    const uint32_t slot = uint32_t(hookup->animation_slot);
    EXPECT_FLOAT_EQ(object->node.update_world()->world_placement.position.x, 1.0f);

    // The clock is advanced just once. The handler calls after it go on stepping the animation, so
    // one call stands for one frame here.
    frame_clock_advance(0.1);
    hookup->handler();
    const float running = object->anim_slots[slot].animation_time;
    EXPECT_GT(running, 0.0f);
    // It loops: many frames later it still runs.
    for (int frame = 0; frame < 100; ++frame)
        hookup->handler();
    EXPECT_NE(object->anim_slots[slot].animation_time, running);
    const float looping = object->anim_slots[slot].animation_time;
    // Paused: the animation holds, the placement still follows the node.
    set_game_paused(true);
    hookup->handler();
    EXPECT_EQ(object->anim_slots[slot].animation_time, looping);
    // The node is invalidated before its local placement is changed, so that the next world update
    // does not keep the old result.
    hookup->node.invalidate();
    hookup->node.local_placement.position = {3.0f, 0.0f, -5.0f};
    // An origin of 256 moves the view by one unit: the node at x = 3 puts the object at 3 - 1 = 2.
    // No handler call comes between, so it is draw that places the object, even when paused.
    view_.view_origin[0] = 256;
    hookup->draw(view_);
    EXPECT_FLOAT_EQ(object->node.update_world()->world_placement.position.x, 2.0f);
    EXPECT_FALSE(view_.recorded.added.empty());
}

TEST_F(other_hookups, animated_hookup_without_animation_shows_nothing)
{
    // The recorder has to exist before setup_hookup, which logs the message.
    recording_handler_t log;
    owner_ptr_t<animated_hookup_u> hookup(create_default_unit<animated_hookup_u>());
    hookup->model = resource_tie_t<model_desc_u>(load_model_desc("/model/test/skinned.zmd"));
    hookup->setup_hookup(nullptr, placement_t{}, hookup_map_t{});
    EXPECT_EQ(hookup->object.get(), nullptr);
    EXPECT_TRUE(log.has_prefix("Unable to create the model object!"));
    // With no object made, both calls must still return normally and add nothing.
    hookup->handler();
    hookup->draw(view_);
    EXPECT_TRUE(view_.recorded.added.empty());
}

// The outline runs round the area on the placement's x and z axes.
TEST_F(other_hookups, no_weather_outline_and_marker_defaults)
{
    placement_t placement;
    placement.position = {10.0f, 1.0f, 20.0f};
    placement.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, pi_f / 2.0f);
    vec3_t corners[4];
    // The two sizes are full lengths centred on the position. After the quarter turn the 4 along x
    // spans z from 18 to 22, and the 2 along z spans x from 9 to 11. The first corner is the one
    // at local (-2, -1), and the next steps along local z.
    area_outline(placement, 4.0f, 2.0f, corners);
    // Turned a quarter about y, x becomes -z and z becomes x.
    const vec3_t expected[4] = {{9.0f, 1.0f, 22.0f}, {11.0f, 1.0f, 22.0f}, {11.0f, 1.0f, 18.0f}, {9.0f, 1.0f, 18.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-5f) << i;
    }
    owner_ptr_t<shadow_map_u> shadow(create_default_unit<shadow_map_u>());
    EXPECT_EQ(shadow->inside_day_value, 1.0f);
    EXPECT_EQ(shadow->inside_night_value, 1.0f);
    owner_ptr_t<tree_leaf_u> leaf(create_default_unit<tree_leaf_u>());
    leaf->setup_hookup(nullptr, placement, hookup_map_t{});
    // The factor is random, so only its range can be checked.
    EXPECT_GE(leaf->random_factor, 0.3f);
    EXPECT_LE(leaf->random_factor, 1.3f);
    leaf->draw(view_);
}

// What the game derives from its parked cars cannot itself be cloned.
class parked_car_stand_in_u : public core_parked_car_u {
    ZL_UNIT_CLASS_CUSTOM(parked_car_stand_in_u, core_parked_car_u)

    void setup_hookup(model_hookup_u*, const placement_t&, const hookup_map_t&) override {}
    // The overrides stay empty because the test only constructs the car, reads its defaults and
    // tries to clone it.
    void update_hookup(const hookup_map_t&) override {}
    void handler() override {}
    void draw(r_draw_context_t&) override {}
    placement_node_t* get_placement_node() override { return &node; }

    hookup_node_t node;
};

ZL_UNIT_ATTRIBUTES(parked_car_stand_in_u, "parked_car_stand_in")

TEST(other_hookups_death, the_abstract_parked_car_cannot_be_cloned)
{
    parked_car_stand_in_u car;
    EXPECT_EQ(car.actor_min_distance, 20.0f);
    EXPECT_TRUE(car.low_poly_only);
    // The death test runs clone in a child process and matches its error output as a regular
    // expression, hence the escaped full stop. The message names the base class, although the
    // object is of the derived one.
    EXPECT_DEATH(car.clone(), "Can not clone instance of abstract class core_parked_car_u\\.");
}

}  // namespace
}  // namespace zarel::test

namespace zarel::test {
namespace {

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string read_source(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample hookup units load with their keys, and the sets among them can
// be set up from them.
TEST_F(other_hookups, sample_hookup_units)
{
    const std::string source = std::string(MODEL_DESCRIPTIONS_DIR) + "/../base/unit/hookup/";
    // This array owns the units of all three files, so the pointers found by name below are good
    // only while it lives.
    owner_array_t<model_hookup_u> units;
    recording_handler_t log;
    for (const char* name : {"flares.kul", "particles.kul", "animated.kul"}) {
        const std::string text = read_source(source + name);
        ASSERT_FALSE(text.empty()) << name;
        scene_.folder.put(std::string("unit/hookup/") + name, text);
        ASSERT_TRUE(load_filtered_unit_array<model_hookup_u>((std::string("/unit/hookup/") + name).c_str(), units))
            << name << testing::PrintToString(log.messages);
    }
    // The total over the three files; it changes when a sample unit is added or removed.
    ASSERT_EQ(units.count(), 11u);
    // The three lamps of a traffic light.
    for (const auto& [name, state] : {std::pair<const char*, uint32_t>{"hookup.flare.amber_light", 1},
                                      {"hookup.flare.red_light", 2}, {"hookup.flare.green_light", 4}}) {
        // The cast is unchecked, so each name must stay with a unit of the class it is cast to.
        auto* lamp = static_cast<flare_traffic_light_u*>(find_unit_by_name(name));
        ASSERT_NE(lamp, nullptr) << name;
        EXPECT_EQ(lamp->active_state, state) << name;
    }
    auto* beacon = static_cast<flare_blink_u*>(find_unit_by_name("hookup.flare.beacon"));
    ASSERT_NE(beacon, nullptr);
    EXPECT_FLOAT_EQ(beacon->blink_delay_off, 0.8f);
    ASSERT_NE(beacon->model.get(), nullptr);
    EXPECT_EQ(beacon->model->piece_vertex_counts[0], 4u);

    auto* chimney = static_cast<model_particle_u*>(find_unit_by_name("hookup.particle.chimney"));
    ASSERT_NE(chimney, nullptr);
    // The distance is kept squared after loading: 150 becomes 22500.
    EXPECT_FLOAT_EQ(chimney->active_distance, 150.0f * 150.0f);
    ASSERT_EQ(chimney->gen_array.count(), 1u);
    const particle_gen_u& smoke = *chimney->gen_array.at(0);
    EXPECT_EQ(smoke.key_pos.count(), 5u);
    EXPECT_EQ(smoke.color_table[255], 0x404040u);
    EXPECT_EQ(smoke.color_table[0], 0xC0C0C0u);
    // The interval is the life divided by one less than the particle count: 2.5 s over 19 gaps,
    // about 0.13 s.
    EXPECT_FLOAT_EQ(smoke.emission_interval, 2.5f / 19.0f);
    // The dust names no keys: it keeps the default ones, without a word.
    EXPECT_FALSE(log.has_prefix("[model] Particle generator keys"));
    auto* dirt = static_cast<vehicle_particle_u*>(find_unit_by_name("wheel.particle.dirt"));
    ASSERT_NE(dirt, nullptr);
    const particle_gen_u& dust = *dirt->gen_array.at(0);
    EXPECT_EQ(dust.key_pos.count(), 5u);
    EXPECT_EQ(dust.key_color.count(), 5u);
    EXPECT_EQ(dust.color_table[0], 0xFFFFFFu);

    // The wheel finds the one wheel set the samples name.
    auto* wheel = static_cast<wheel_particles_u*>(find_unit_by_name("hookup.particle.wheel"));
    ASSERT_NE(wheel, nullptr);
    // A clone is set up, so the loaded unit stays as the file gave it.
    owner_ptr_t<unit_base_t> wheel_copy(wheel->clone());
    auto* copy = static_cast<wheel_particles_u*>(wheel_copy.get());
    copy->setup_hookup(nullptr, placement_t{}, hookup_map_t{});
    ASSERT_EQ(copy->sets.count(), 1u);
    EXPECT_EQ(copy->sets.at(0)->active_flag, 1u);
    EXPECT_EQ(copy->sets.at(0)->gen_array.at(0)->capacity(), 12u);

    auto* waving = static_cast<animated_hookup_u*>(find_unit_by_name("hookup.animated.waving"));
    ASSERT_NE(waving, nullptr);
    owner_ptr_t<unit_base_t> waving_copy(waving->clone());
    auto* animated = static_cast<animated_hookup_u*>(waving_copy.get());
    animated->setup_hookup(nullptr, placement_t{}, hookup_map_t{});
    // An object is made only when there is an animation too, so this shows that the sample's model
    // and animation were both found.
    EXPECT_NE(animated->object.get(), nullptr);
}

}  // namespace
}  // namespace zarel::test
